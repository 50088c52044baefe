#pragma once

#include <coroutine>
#include <utility>

#include "platform/auth/auth_service.h"
#include "platform/auth/await_result.h"

namespace kalimba::auth {

// How a sync pass waits for each service call. On a thread of its own it blocks, never
// suspending, so the pass runs to its end inside the call that starts it. Where there are no
// threads (the page) it suspends, and the call's completion resumes it on the thread that
// completes it, which there is the main thread between frames.
enum class CallWaiting { Block, Suspend };

template <class T> class CallAwaiter {
public:
  CallAwaiter(OperationPtr<T> op, CallWaiting waiting) : op_(std::move(op)), waiting_(waiting) {}

  bool await_ready() const {
    if (waiting_ == CallWaiting::Block) {
      waitFor(op_);
      return true;
    }
    return op_->done();
  }
  void await_suspend(std::coroutine_handle<> pass) const {
    op_->then([pass](const Operation<T>&) mutable { pass.resume(); });
  }
  T await_resume() const { return resultOf(op_); }

private:
  OperationPtr<T> op_;
  CallWaiting waiting_;
};

} // namespace kalimba::auth
