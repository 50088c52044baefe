#include "platform/io/memory_byte_stream.h"

#include <utility>

namespace kalimba {

MemoryByteStream::MemoryByteStream(std::vector<std::uint8_t> bytes)
    : ByteStream(bytes.size()), owned_(std::move(bytes)), bytes_(owned_) {
  setWindow(0, bytes_.data(), bytes_.data(), bytes_.data() + bytes_.size());
}

MemoryByteStream::MemoryByteStream(ViewTag, std::span<const std::uint8_t> bytes)
    : ByteStream(bytes.size()), bytes_(bytes) {
  setWindow(0, bytes_.data(), bytes_.data(), bytes_.data() + bytes_.size());
}

MemoryByteStream MemoryByteStream::view(std::span<const std::uint8_t> bytes) {
  return MemoryByteStream(ViewTag{}, bytes);
}

bool MemoryByteStream::loadWindow(std::uint64_t position) {
  // The window is always the whole buffer; it is only lost by a seek past the end.
  if (position >= bytes_.size())
    return false;
  setWindow(0, bytes_.data(), bytes_.data() + position, bytes_.data() + bytes_.size());
  return true;
}

} // namespace kalimba
