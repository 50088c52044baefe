#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "platform/io/byte_stream.h"

namespace kalimba {

// A ByteStream over bytes in memory: either its own copy, or a view of bytes the caller keeps
// alive for the stream's lifetime.
class MemoryByteStream : public ByteStream {
public:
  explicit MemoryByteStream(std::vector<std::uint8_t> bytes);
  static MemoryByteStream view(std::span<const std::uint8_t> bytes);

protected:
  bool loadWindow(std::uint64_t position) override;

private:
  struct ViewTag {};
  MemoryByteStream(ViewTag, std::span<const std::uint8_t> bytes);

  std::vector<std::uint8_t> owned_;
  std::span<const std::uint8_t> bytes_;
};

} // namespace kalimba
