/*
 * Opens a regular file, records its length once, and feeds it to ByteStream one buffer-sized
 * window at a time. The public constructor runs open() inside a lambda and delegates to the
 * private one, because the base class needs the length before file_ exists. After that,
 * loadWindow() seeks, reads and publishes the window. Each load overwrites buffer_, so bytes of
 * the previous window are gone.
 */
#include "platform/io/file_byte_stream.h"

#include <cerrno>
#include <system_error>
#include <utility>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kalimba {

namespace {

[[noreturn]] void failOpen(const std::filesystem::path& path, int error) {
  throw std::system_error(error, std::generic_category(),
                          "Cannot open '" + path.string() + "' for reading");
}

struct Opened {
  std::FILE* file;
  std::uint64_t length;
};

Opened open(const std::filesystem::path& path) {
  // Without blocking: a FIFO is refused below, not waited on for a writer.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0)
    failOpen(path, errno);
  struct stat info {};
  if (::fstat(fd, &info) != 0) {
    // close() may change errno, so the fstat error is saved first.
    const int error = errno;
    ::close(fd);
    failOpen(path, error);
  }
  if (!S_ISREG(info.st_mode)) {
    ::close(fd);
    failOpen(path, S_ISDIR(info.st_mode) ? EISDIR : EINVAL);
  }
  std::FILE* file = ::fdopen(fd, "rb");
  if (file == nullptr) {
    const int error = errno;
    ::close(fd);
    failOpen(path, error);
  }
  // The FILE now owns the descriptor, so fclose() closes both.
  return {file, static_cast<std::uint64_t>(info.st_size)};
}

} // namespace

FileByteStream::FileByteStream(const std::filesystem::path& path)
    : FileByteStream(path, [&] {
        const auto opened = open(path);
        return std::pair{std::unique_ptr<std::FILE, Closer>(opened.file), opened.length};
      }()) {}

FileByteStream::FileByteStream(const std::filesystem::path& path,
                               std::pair<std::unique_ptr<std::FILE, Closer>, std::uint64_t> opened)
    : ByteStream(opened.second), path_(path), file_(std::move(opened.first)) {}

bool FileByteStream::loadWindow(std::uint64_t position) {
  // With length 10, position 9 still loads and 10 does not.
  if (position >= length())
    return false;
  if (::fseeko(file_.get(), static_cast<off_t>(position), SEEK_SET) != 0)
    return false;
  const auto n = std::fread(buffer_.data(), 1, buffer_.size(), file_.get());
  if (n == 0)
    return false; // the file shrank while we read it
  // A short read is still a valid window; it just ends after n bytes.
  setWindow(position, buffer_.data(), buffer_.data(), buffer_.data() + n);
  return true;
}

} // namespace kalimba
