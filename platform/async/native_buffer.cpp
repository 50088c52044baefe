/*
 * Keeps two process-wide atomic totals, buffers alive and their bytes, which a NativeBuffer raises
 * when it allocates and lowers in free().
 */
#include "platform/async/native_buffer.h"

#include <atomic>

namespace kalimba {

namespace {

std::atomic<std::int64_t> g_live{0};
std::atomic<std::int64_t> g_bytes{0};

} // namespace

std::int64_t NativeBuffers::live() {
  return g_live.load(std::memory_order_acquire);
}
std::int64_t NativeBuffers::liveBytes() {
  return g_bytes.load(std::memory_order_acquire);
}

void NativeBuffers::created(std::size_t bytes) {
  g_live.fetch_add(1, std::memory_order_acq_rel);
  // A separate step from the count, so another thread can briefly read the new count with the old
  // byte total.
  g_bytes.fetch_add(static_cast<std::int64_t>(bytes), std::memory_order_acq_rel);
}

void NativeBuffers::freed(std::size_t bytes) {
  g_live.fetch_sub(1, std::memory_order_acq_rel);
  g_bytes.fetch_sub(static_cast<std::int64_t>(bytes), std::memory_order_acq_rel);
}

} // namespace kalimba
