#pragma once

#include <ctime>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace kalimba {

// A file open for writing. Failures throw std::system_error naming the file.
class WritableFile {
public:
  virtual ~WritableFile() = default;
  virtual void write(std::string_view bytes) = 0;
  // Flushes the bytes to the device, so a rename that follows cannot expose a short file.
  virtual void sync() = 0;
  virtual void close() = 0;
};

// The file operations an atomic replace is made of, behind an interface so a test can make one
// of them fail part way. Called on whichever thread does the writing.
class FileOps {
public:
  virtual ~FileOps() = default;
  // Creates a new file; throws std::system_error (file_exists) when anything is at `path`, so
  // a file of the user's that happens to have the name is never truncated.
  virtual std::unique_ptr<WritableFile> create(const std::filesystem::path& path) = 0;
  virtual void rename(const std::filesystem::path& from, const std::filesystem::path& to) = 0;
  // Like rename, but false, with nothing moved, when a file is already at `to`.
  virtual bool renameNoReplace(const std::filesystem::path& from,
                               const std::filesystem::path& to) = 0;
  virtual void remove(const std::filesystem::path& path) noexcept = 0;
  // Makes a rename inside the folder durable.
  virtual void syncFolder(const std::filesystem::path& folder) = 0;
  // The file a replace of `path` puts its bytes in: `path` itself when nothing or a regular file
  // is there, the regular file a symbolic link there leads to (the link stays). Anything else
  // (a folder, a device, a FIFO, a socket, a link to none of these) throws std::system_error
  // naming the path and what is there: a rename would put a file in its place.
  virtual std::filesystem::path replaceTarget(const std::filesystem::path& path);

  // The real file system.
  static FileOps& system();
  // The real file system, its new files readable and writable by their owner only (0600): for
  // secrets such as a session token.
  static FileOps& ownerOnly();
  // Writes that go nowhere: a store on it keeps its values in memory only.
  static FileOps& discarding();
};

// Replaces `path` with `bytes` so that a reader, or the next run after a crash, sees either the
// old file whole or the new one whole: write a temporary file of its own beside it (as below),
// sync, rename over it. Writers of one path at once each end with a whole file there, the last
// rename winning. Only a regular file is replaced, through a symbolic link too
// (FileOps::replaceTarget). On failure the temporary file is removed and the error rethrown; the
// old file is untouched.
void writeFileAtomically(const std::filesystem::path& path, std::string_view bytes,
                         FileOps& ops = FileOps::system());

// What an atomic write does when a file is already at its path.
enum class Existing {
  Replace, // the new file takes its place
  Keep,    // the new file takes the first free numberedPath(path, 1), (path, 2), ...
};

// Why this process cannot create files in `folder` (the system's reason), or nothing if it can.
std::optional<std::string> folderWriteError(const std::filesystem::path& folder);
// The longest file name `folder`'s file system takes, in bytes, or 0 when it does not say.
std::size_t maxFileNameLength(const std::filesystem::path& folder);

// When the file was last written, as the C library's time; empty when it cannot be read.
std::optional<std::time_t> fileWrittenAt(const std::filesystem::path& path);

// "<stem>_<n><extension>" beside `path`; `path` itself for n = 0.
std::filesystem::path numberedPath(const std::filesystem::path& path, int n);

// Writes `pieces` one after the other as the file at `path`, atomically as above, through a
// temporary file of this process and write ("<name>.<pid>-<count>.part", created new, the next
// count taken while one is there) in the same folder, so that writers of one name never share a
// temporary file, none touches a file of that name, and a killed writer leaves no file under the
// final name. Replace replaces only a regular file, as above. Returns the n of the
// numberedPath written (always 0 with Replace); Keep tries
// the numbers from `firstNumber` on. On failure the temporary file is removed, nothing at `path`
// changes and the error is rethrown.
int writeFileAtomically(const std::filesystem::path& path, std::span<const std::string_view> pieces,
                        Existing existing, FileOps& ops = FileOps::system(), int firstNumber = 0);

} // namespace kalimba
