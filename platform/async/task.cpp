/*
 * Rethrows a stored exception to recover its message for the error log; the pointer must not be
 * null.
 */
#include "platform/async/task.h"

#include "platform/core/log.h"

namespace kalimba::detail {

void logUnobservedFailure(const std::exception_ptr& failure) {
  try {
    std::rethrow_exception(failure);
  } catch (const std::exception& e) {
    Log::error(e.what());
  } catch (...) {
    Log::error("unknown failure in an asynchronous task");
  }
}

} // namespace kalimba::detail
