#include "platform/io/byte_stream.h"

#include <algorithm>
#include <cstring>

namespace kalimba {

void ByteStream::seek(std::uint64_t position) {
  const auto windowLength = static_cast<std::uint64_t>(end_ - begin_);
  if (position >= windowStart_ && position - windowStart_ <= windowLength) {
    cur_ = begin_ + (position - windowStart_);
    return;
  }
  // Load lazily: the next read brings in the window at the new position.
  setWindow(position, nullptr, nullptr, nullptr);
}

std::size_t ByteStream::read(std::span<std::uint8_t> out) {
  std::size_t copied = 0;
  while (copied < out.size()) {
    if (cur_ == end_ && !refill())
      break;
    const auto n = std::min(out.size() - copied, static_cast<std::size_t>(end_ - cur_));
    std::memcpy(out.data() + copied, cur_, n);
    cur_ += n;
    copied += n;
  }
  return copied;
}

void ByteStream::readExact(std::span<std::uint8_t> out) {
  if (out.size() > remaining())
    throw EndOfDataError(position(), out.size(), remaining());
  const auto at = position();
  if (const auto got = read(out); got != out.size())
    throw EndOfDataError(at, out.size(), got); // the source shrank under us
}

std::vector<std::uint8_t> ByteStream::readBytes(std::uint64_t count) {
  // Checked before allocating, so a length field from a damaged file cannot ask for gigabytes.
  if (count > remaining())
    throw EndOfDataError(position(), count, remaining());
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(count));
  readExact(bytes);
  return bytes;
}

} // namespace kalimba
