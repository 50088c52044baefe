/*
 * Checks and reads a size-limited regular file, reporting failures as exceptions without the path.
 * readInputFile() looks at the path first, then opens it and runs the same checkInfo() on the
 * descriptor, since the path may name something else by then. The read loop enforces the limit a
 * third time, on the bytes that actually arrive.
 */
#include "platform/io/input_file.h"

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kalimba {

namespace {

std::string megabytes(std::uint64_t bytes) {
  // Rounds down: a limit of 1.5 MiB prints as "1 MB".
  return std::to_string(bytes / (1024 * 1024)) + " MB";
}

[[noreturn]] void failOpen(int error) {
  if (error == ENOENT)
    throw InputFileError("cannot open the file");
  throw InputFileError(std::string("cannot open the file: ") + std::strerror(error));
}

void checkInfo(const struct stat& info, std::uint64_t limit) {
  // Tested before the general check, which would also reject a folder but with a vaguer message.
  if (S_ISDIR(info.st_mode))
    throw NotAnInputFile("is a folder, not a file");
  if (!S_ISREG(info.st_mode))
    throw NotAnInputFile("is not a regular file");
  if (static_cast<std::uint64_t>(info.st_size) > limit)
    throw NotAnInputFile("is larger than " + megabytes(limit));
}

struct Descriptor {
  int fd;
  // Closes on each way out of readInputFile(), including the throws.
  ~Descriptor() { ::close(fd); }
};

} // namespace

void checkInputFile(const std::filesystem::path& path, std::uint64_t limit) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0)
    failOpen(errno);
  checkInfo(info, limit);
}

std::string readInputFile(const std::filesystem::path& path, std::uint64_t limit) {
  checkInputFile(path, limit);
  // Non-blocking, in case a FIFO took the file's place since the check.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0)
    failOpen(errno);
  const Descriptor closer{fd};
  struct stat info {};
  if (::fstat(fd, &info) != 0)
    failOpen(errno);
  checkInfo(info, limit);
  std::string bytes;
  bytes.reserve(static_cast<std::size_t>(info.st_size));
  char buffer[64 * 1024];
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    // A signal interrupted the read before it delivered data; try again.
    if (n < 0 && errno == EINTR)
      continue;
    if (n < 0)
      throw InputFileError(std::string("cannot read the file: ") + std::strerror(errno));
    if (n == 0)
      break;
    // Tested before appending, so the result never exceeds the limit; exactly the limit is
    // accepted.
    if (bytes.size() + static_cast<std::size_t>(n) > limit)
      throw NotAnInputFile("is larger than " + megabytes(limit));
    bytes.append(buffer, static_cast<std::size_t>(n));
  }
  return bytes;
}

} // namespace kalimba
