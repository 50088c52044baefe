#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "platform/io/memory_write_stream.h"

namespace kalimba {

// Appends integers to a stream as little-endian bytes, whatever the machine's byte order. The
// stream must outlive the writer.
class LittleEndianWriter {
public:
  explicit LittleEndianWriter(MemoryWriteStream& stream) : stream_(&stream) {}

  void writeInt16(std::int16_t value) { writeUInt16(static_cast<std::uint16_t>(value)); }
  void writeUInt16(std::uint16_t value);
  void writeUInt32(std::uint32_t value);
  // Values of a span, each as two bytes.
  void writeInt16s(std::span<const std::int16_t> values);
  // The characters' bytes as they are (four-character tags).
  void writeText(std::string_view text);
  void writeBytes(std::span<const std::uint8_t> bytes) { stream_->write(bytes); }

  MemoryWriteStream& stream() const { return *stream_; }

private:
  MemoryWriteStream* stream_;
};

} // namespace kalimba
