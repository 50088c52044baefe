#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace kalimba {

// A growable in-memory stream of bytes, written at its end.
class MemoryWriteStream {
public:
  void write(std::span<const std::uint8_t> bytes);
  void writeByte(std::uint8_t byte) { bytes_.push_back(byte); }
  void reserve(std::size_t bytes) { bytes_.reserve(bytes); }
  // Empties the stream, keeping its storage.
  void clear() { bytes_.clear(); }

  std::size_t size() const { return bytes_.size(); }
  std::span<const std::uint8_t> bytes() const { return bytes_; }

private:
  std::vector<std::uint8_t> bytes_;
};

} // namespace kalimba
