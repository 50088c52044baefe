#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "platform/io/end_of_data_error.h"

namespace kalimba {

// A seekable stream of bytes with a known length. Reads go through a window of bytes the
// concrete stream supplies (all of them for memory, a buffer for a file), so reading a byte is
// an inline pointer step and only a window change is a virtual call.
//
// Two kinds of read: the lenient ones (`readByte`, `read`) report the end as -1 or a short
// count; the strict ones (`readUint8`, `readExact`, `readBytes`) throw EndOfDataError. A strict
// read of n bytes checks n against what is left before it allocates or copies anything.
// Not thread safe: one reader at a time.
class ByteStream {
public:
  virtual ~ByteStream() = default;
  ByteStream(const ByteStream&) = delete;
  ByteStream& operator=(const ByteStream&) = delete;

  std::uint64_t length() const { return length_; }
  std::uint64_t position() const {
    return windowStart_ + static_cast<std::uint64_t>(cur_ - begin_);
  }
  std::uint64_t remaining() const {
    const auto at = position();
    return at < length_ ? length_ - at : 0;
  }

  // Moves to an absolute offset; a position past the end is allowed and reads nothing.
  void seek(std::uint64_t position);

  // The next byte, or -1 at the end.
  int readByte() {
    if (cur_ == end_ && !refill())
      return -1;
    return *cur_++;
  }

  // Copies up to out.size() bytes; returns how many were copied.
  std::size_t read(std::span<std::uint8_t> out);

  std::uint8_t readUint8() {
    if (cur_ == end_ && !refill())
      throw EndOfDataError(position(), 1, 0);
    return *cur_++;
  }

  void readExact(std::span<std::uint8_t> out);
  std::vector<std::uint8_t> readBytes(std::uint64_t count);

protected:
  explicit ByteStream(std::uint64_t length) : length_(length) {}

  // Makes the window hold the bytes from `position` on (at least one if any are left) and calls
  // setWindow. Returns false when `position` is at or past the end.
  virtual bool loadWindow(std::uint64_t position) = 0;

  void setWindow(std::uint64_t start, const std::uint8_t* begin, const std::uint8_t* cur,
                 const std::uint8_t* end) {
    windowStart_ = start;
    begin_ = begin;
    cur_ = cur;
    end_ = end;
  }

private:
  bool refill() { return loadWindow(position()); }

  std::uint64_t length_;
  std::uint64_t windowStart_ = 0;
  const std::uint8_t* begin_ = nullptr;
  const std::uint8_t* cur_ = nullptr;
  const std::uint8_t* end_ = nullptr;
};

} // namespace kalimba
