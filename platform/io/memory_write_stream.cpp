/*
 * Appends spans to a vector; growth can invalidate earlier bytes() views.
 */
#include "platform/io/memory_write_stream.h"

namespace kalimba {

void MemoryWriteStream::write(std::span<const std::uint8_t> bytes) {
  bytes_.insert(bytes_.end(), bytes.begin(), bytes.end());
}

} // namespace kalimba
