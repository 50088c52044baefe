/*
 * Replaces or creates a file by filling a temporary one beside it and renaming that into place, so
 * the destination name does not lead to half-written content. Control runs from
 * writeFileAtomically through replaceTarget, createTemporary, write, sync, close and a rename to
 * syncFolder, and that order is what makes the result durable. Every disk step of that path goes
 * through a FileOps object, which also decides the mode of new files or discards the work.
 * Failures travel as std::system_error, and the temporary file is removed on the way out.
 */
#include "platform/data/file_ops.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>
#include <utility>

namespace kalimba {

namespace {

// Takes the reason from errno as it stands on entry, so a call in between that sets errno would
// change the reported cause.
[[noreturn]] void fail(const char* what, const std::filesystem::path& path) {
  throw std::system_error(errno, std::generic_category(),
                          std::string(what) + " '" + path.string() + "'");
}

// A refusal that reads as one sentence, still caught as a failed file operation.
class NotReplaceable final : public std::system_error {
public:
  NotReplaceable(std::errc code, std::string text)
      : std::system_error(std::make_error_code(code)), text_(std::move(text)) {}
  // The base class would append the code's own message to the text; this returns the sentence
  // alone, while code() still tells callers the kind of refusal.
  const char* what() const noexcept override { return text_.c_str(); }

private:
  std::string text_;
};

// The default also covers a status that could not be read, so a refusal still forms a whole
// sentence.
std::string describe(std::filesystem::file_type type) {
  using std::filesystem::file_type;
  switch (type) {
  case file_type::directory:
    return "a folder";
  case file_type::character:
    return "a character device";
  case file_type::block:
    return "a block device";
  case file_type::fifo:
    return "a FIFO";
  case file_type::socket:
    return "a socket";
  default:
    return "something";
  }
}

class PosixFile final : public WritableFile {
public:
  PosixFile(std::filesystem::path path, mode_t mode) : path_(std::move(path)) {
    // O_EXCL fails with EEXIST when the name is taken, even by a symbolic link; createTemporary
    // relies on that error to move on to another name.
    fd_ = ::open(path_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
    if (fd_ < 0)
      fail("cannot create", path_);
  }
  // Closes the descriptor only when close() was not reached, as after a failed write. An error
  // here is dropped, since a destructor must not throw.
  ~PosixFile() override {
    if (fd_ >= 0)
      ::close(fd_);
  }
  PosixFile(const PosixFile&) = delete;
  PosixFile& operator=(const PosixFile&) = delete;

  void write(std::string_view bytes) override {
    // The system may take fewer bytes than offered: if 4 of 10 are written, the view shrinks to
    // the last 6 and the loop goes on. A call interrupted by a signal before writing anything is
    // repeated. An empty view makes no call.
    while (!bytes.empty()) {
      const ssize_t n = ::write(fd_, bytes.data(), bytes.size());
      if (n < 0 && errno == EINTR)
        continue;
      if (n < 0)
        fail("cannot write", path_);
      bytes.remove_prefix(static_cast<std::size_t>(n));
    }
  }
  void sync() override {
    if (::fsync(fd_) != 0)
      fail("cannot sync", path_);
  }
  void close() override {
    const int fd = fd_;
    // Cleared before closing, because the destructor also runs after a failed close and could
    // otherwise close a number that another open has since been given.
    fd_ = -1;
    if (::close(fd) != 0)
      fail("cannot close", path_);
  }

private:
  std::filesystem::path path_;
  int fd_ = -1;
};

class PosixFileOps final : public FileOps {
public:
  explicit PosixFileOps(mode_t mode) : mode_(mode) {}
  std::unique_ptr<WritableFile> create(const std::filesystem::path& path) override {
    return std::make_unique<PosixFile>(path, mode_);
  }
  void rename(const std::filesystem::path& from, const std::filesystem::path& to) override {
    if (::rename(from.c_str(), to.c_str()) != 0)
      fail("cannot rename onto", to);
  }
  // Returns false only when the destination name is taken, which lets the caller try the next
  // number; other failures throw. The look and the rename must be one step, or a file created
  // between them would be overwritten.
  bool renameNoReplace(const std::filesystem::path& from,
                       const std::filesystem::path& to) override {
#ifdef RENAME_NOREPLACE
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0)
      return true;
    if (errno == EEXIST)
      return false;
    // EINVAL and ENOSYS mean the flag is not supported here, so control falls through to the next
    // method instead of failing.
    if (errno != EINVAL && errno != ENOSYS)
      fail("cannot rename onto", to);
#endif
#ifdef __EMSCRIPTEN__
    // The page's file system has no hard links, and the page's one thread is its only writer:
    // a look before the rename cannot be raced.
    if (::access(to.c_str(), F_OK) == 0)
      return false;
    if (::rename(from.c_str(), to.c_str()) != 0)
      fail("cannot rename onto", to);
    return true;
#endif
    // A file system without the flag: a hard link is created only where no file is.
    if (::link(from.c_str(), to.c_str()) != 0) {
      if (errno == EEXIST)
        return false;
      fail("cannot link onto", to);
    }
    ::unlink(from.c_str());
    return true;
  }
  void remove(const std::filesystem::path& path) noexcept override {
    ::unlink(path.c_str());
  }
  void syncFolder(const std::filesystem::path& folder) override {
    // A bare file name has an empty parent path, which stands for the current folder.
    const int fd =
        ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
      fail("cannot open folder", folder);
    const int rc = ::fsync(fd);
    ::close(fd);
    if (rc != 0)
      fail("cannot sync folder", folder);
  }

private:
  mode_t mode_; // of the files it creates, before the umask
};

// A new temporary file beside `path`, its name in `temp`. A count another process (or one of an
// earlier run with this pid) holds is passed over.
std::unique_ptr<WritableFile> createTemporary(const std::filesystem::path& path, FileOps& ops,
                                              std::filesystem::path& temp) {
  // Shared by all threads of the process, so two writes to the same path at once get different
  // temporary names.
  static std::atomic<unsigned> writes{0};
  constexpr int kTries = 100;
  // With process id 42 and a first count of 1, "a/b.json" gets "a/b.json.42-1.part". It stays in
  // the same folder because a rename cannot cross file systems. Only a taken name is retried, and
  // the hundredth such failure is passed on.
  for (int i = 0;; ++i) {
    temp = path;
    std::string suffix = ".";
    suffix += std::to_string(::getpid());
    suffix += '-';
    suffix += std::to_string(++writes);
    suffix += ".part";
    temp += suffix;
    try {
      return ops.create(temp);
    } catch (const std::system_error& e) {
      if (e.code() != std::errc::file_exists || i + 1 == kTries)
        throw;
    }
  }
}

} // namespace

FileOps& FileOps::system() {
  static PosixFileOps ops(0644);
  return ops;
}

// The mode belongs to the new file, so a file replaced through this object ends up with 0600
// whatever its mode was before.
FileOps& FileOps::ownerOnly() {
  static PosixFileOps ops(0600);
  return ops;
}

// Lets the whole write path run without touching the disk. renameNoReplace reports success so that
// the numbering loop ends at its first candidate, and replaceTarget returns the path unexamined,
// so nothing is refused.
FileOps& FileOps::discarding() {
  class Discarding final : public FileOps {
  public:
    std::unique_ptr<WritableFile> create(const std::filesystem::path&) override {
      struct Sink final : WritableFile {
        void write(std::string_view) override {}
        void sync() override {}
        void close() override {}
      };
      return std::make_unique<Sink>();
    }
    void rename(const std::filesystem::path&, const std::filesystem::path&) override {}
    bool renameNoReplace(const std::filesystem::path&, const std::filesystem::path&) override {
      return true;
    }
    void remove(const std::filesystem::path&) noexcept override {}
    void syncFolder(const std::filesystem::path&) override {}
    std::filesystem::path replaceTarget(const std::filesystem::path& path) override { return path; }
  };
  static Discarding ops;
  return ops;
}

std::filesystem::path FileOps::replaceTarget(const std::filesystem::path& path) {
  namespace fs = std::filesystem;
  std::error_code ec;
  // Looks at the path itself without following a link, so that a link can be told from the file it
  // leads to.
  const fs::file_status own = fs::symlink_status(path, ec);
  // Nothing there, or nothing that can be looked at: the write itself creates it or says why.
  if (ec || own.type() == fs::file_type::not_found)
    return path;
  if (fs::is_regular_file(own))
    return path;
  const std::string refused = "will not replace '" + path.string() + "': it is ";
  if (!fs::is_symlink(own))
    throw NotReplaceable(fs::is_directory(own) ? std::errc::is_a_directory
                                               : std::errc::invalid_argument,
                         refused + describe(own.type()) + ", not a regular file");
  // Replacing the link would lose it; the file it leads to is what the user means.
  fs::path target = fs::canonical(path, ec);
  // Reached for a link whose target is missing and for links that lead round in a circle.
  if (ec)
    throw NotReplaceable(std::errc::no_such_file_or_directory,
                         refused + "a symbolic link that leads to no file (" + ec.message() + ")");
  const fs::file_status status = fs::status(target, ec);
  if (!ec && fs::is_regular_file(status))
    return target;
  throw NotReplaceable(fs::is_directory(status) ? std::errc::is_a_directory
                                                : std::errc::invalid_argument,
                       refused + "a symbolic link to " + describe(status.type()) + " (" +
                           target.string() + "), not to a regular file");
}

void writeFileAtomically(const std::filesystem::path& path, std::string_view bytes, FileOps& ops) {
  const std::string_view pieces[] = {bytes};
  (void)writeFileAtomically(path, pieces, Existing::Replace, ops);
}

std::optional<std::string> folderWriteError(const std::filesystem::path& folder) {
  if (::access(folder.c_str(), W_OK) != 0)
    return std::string(std::strerror(errno));
  return std::nullopt;
}

// pathconf gives -1 both on failure and when there is no limit, so 0 means that no limit is known.
std::size_t maxFileNameLength(const std::filesystem::path& folder) {
  const long n = ::pathconf(folder.c_str(), _PC_NAME_MAX);
  return n > 0 ? static_cast<std::size_t>(n) : 0;
}

// Zero keeps the plain name; "a/shot.png" with 2 becomes "a/shot_2.png". Only the last extension
// is split off, so "x.tar.gz" becomes "x.tar_2.gz".
std::filesystem::path numberedPath(const std::filesystem::path& path, int n) {
  if (n == 0)
    return path;
  std::filesystem::path numbered = path;
  std::string name = path.stem().string();
  name += '_';
  name += std::to_string(n);
  name += path.extension().string();
  numbered.replace_filename(name);
  return numbered;
}

// Returns the number in the name that was used: 0 for Replace, and for Keep the first free one
// from firstNumber on.
int writeFileAtomically(const std::filesystem::path& given,
                        std::span<const std::string_view> pieces, Existing existing, FileOps& ops,
                        int firstNumber) {
  // Keep never takes a name that is in use, whatever is there.
  const std::filesystem::path path =
      existing == Existing::Replace ? ops.replaceTarget(given) : given;
  // A name taken by every candidate is a folder someone fills on purpose; give up there.
  constexpr int kMaxNumber = 9999;
  std::filesystem::path temp;
  // Stands before the try block because a failed creation leaves no temporary file to remove.
  std::unique_ptr<WritableFile> file = createTemporary(path, ops, temp);
  int n = existing == Existing::Keep ? firstNumber : 0;
  try {
    for (std::string_view piece : pieces)
      file->write(piece);
    // The data must reach the disk before the rename; otherwise a crash could leave the final name
    // on a file with missing content.
    file->sync();
    file->close();
    if (existing == Existing::Replace) {
      ops.rename(temp, path);
    } else {
      // With firstNumber 0 and both "shot.png" and "shot_1.png" taken, 0 and 1 fail and 2
      // succeeds. The file is written once; only the name changes between tries, up to 10000
      // candidates.
      while (!ops.renameNoReplace(temp, numberedPath(path, n)))
        if (++n > firstNumber + kMaxNumber)
          throw std::system_error(std::make_error_code(std::errc::file_exists),
                                  "no free name beside '" + path.string() + "'");
    }
  } catch (...) {
    ops.remove(temp);
    throw;
  }
  // The rename has already happened, so an exception from here means the new content is in place
  // but its folder entry may not survive a crash.
  ops.syncFolder(path.parent_path());
  return n;
}

// Follows symbolic links, so the time is that of the file a link leads to. Any failure, not just a
// missing file, gives an empty result.
std::optional<std::time_t> fileWrittenAt(const std::filesystem::path& path) {
  // stat's own time: the browser toolchain's library has no file_clock::to_sys.
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0)
    return std::nullopt;
  return info.st_mtime;
}

} // namespace kalimba
