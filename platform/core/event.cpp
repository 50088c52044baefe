#include "platform/core/event.h"

#include <atomic>

namespace kalimba::detail {

std::uint64_t nextListenerId() {
  // Shared by every event type, so an id never names a listener of another event by accident.
  static std::atomic<std::uint64_t> next{1};
  return next.fetch_add(1, std::memory_order_relaxed);
}

} // namespace kalimba::detail
