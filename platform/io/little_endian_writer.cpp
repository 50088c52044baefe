/*
 * Splits integers into bytes by shifting, lowest byte first, and passes them to the
 * MemoryWriteStream. Shifts work on values rather than memory, so the host's byte order plays no
 * part.
 */
#include "platform/io/little_endian_writer.h"

#include <array>

namespace kalimba {

void LittleEndianWriter::writeUInt16(std::uint16_t value) {
  // 0x1234 goes out as 0x34, 0x12.
  std::array<std::uint8_t, 2> b{static_cast<std::uint8_t>(value),
                                static_cast<std::uint8_t>(value >> 8)};
  stream_->write(b);
}

void LittleEndianWriter::writeUInt32(std::uint32_t value) {
  std::array<std::uint8_t, 4> b{
      static_cast<std::uint8_t>(value), static_cast<std::uint8_t>(value >> 8),
      static_cast<std::uint8_t>(value >> 16), static_cast<std::uint8_t>(value >> 24)};
  stream_->write(b);
}

void LittleEndianWriter::writeInt16s(std::span<const std::int16_t> values) {
  // In pieces through a small buffer: one insert per piece rather than one per value.
  std::array<std::uint8_t, 512> piece;
  std::size_t n = 0;
  for (std::int16_t v : values) {
    auto u = static_cast<std::uint16_t>(v);
    piece[n++] = static_cast<std::uint8_t>(u);
    piece[n++] = static_cast<std::uint8_t>(u >> 8);
    // Two bytes per value and an even buffer size make n land exactly on 512, after 256 values.
    if (n == piece.size()) {
      stream_->write(piece);
      n = 0;
    }
  }
  // Writes the remainder, which is empty after a multiple of 256 values.
  stream_->write(std::span<const std::uint8_t>(piece.data(), n));
}

void LittleEndianWriter::writeText(std::string_view text) {
  for (char c : text)
    stream_->writeByte(static_cast<std::uint8_t>(c));
}

} // namespace kalimba
