#include "platform/io/file_byte_stream.h"

#include <cerrno>
#include <system_error>
#include <utility>

#include <sys/stat.h>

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
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr)
    failOpen(path, errno);
  struct stat info {};
  if (::fstat(::fileno(file), &info) != 0) {
    const int error = errno;
    std::fclose(file);
    failOpen(path, error);
  }
  if (!S_ISREG(info.st_mode)) {
    std::fclose(file);
    failOpen(path, S_ISDIR(info.st_mode) ? EISDIR : EINVAL);
  }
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
  if (position >= length())
    return false;
  if (::fseeko(file_.get(), static_cast<off_t>(position), SEEK_SET) != 0)
    return false;
  const auto n = std::fread(buffer_.data(), 1, buffer_.size(), file_.get());
  if (n == 0)
    return false; // the file shrank while we read it
  setWindow(position, buffer_.data(), buffer_.data(), buffer_.data() + n);
  return true;
}

} // namespace kalimba
