#pragma once

#include <array>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <utility>

#include "platform/io/byte_stream.h"

namespace kalimba {

// A ByteStream over a file opened for reading, read through a buffer. Other readers may have the
// file open too. The file is closed when the stream is destroyed.
class FileByteStream : public ByteStream {
public:
  // Throws std::system_error naming the path when the file cannot be opened or is not a
  // regular file.
  explicit FileByteStream(const std::filesystem::path& path);

protected:
  bool loadWindow(std::uint64_t position) override;

private:
  struct Closer {
    void operator()(std::FILE* f) const { std::fclose(f); }
  };

  FileByteStream(const std::filesystem::path& path,
                 std::pair<std::unique_ptr<std::FILE, Closer>, std::uint64_t> opened);

  std::filesystem::path path_;
  std::unique_ptr<std::FILE, Closer> file_;
  std::array<std::uint8_t, 64 * 1024> buffer_{};
};

} // namespace kalimba
