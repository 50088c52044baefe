#pragma once

#include <coroutine>
#include <exception>
#include <optional>
#include <stdexcept>
#include <utility>

namespace kalimba {

template <class T = void> class Task;

namespace detail {

// Writes a failure nobody will see otherwise to the error log.
void logUnobservedFailure(const std::exception_ptr& failure);

class TaskPromiseBase {
public:
  // Eager: the body runs inside the call that creates the task, up to its first suspension.
  std::suspend_never initial_suspend() noexcept { return {}; }

  struct FinalAwaiter {
    bool await_ready() const noexcept { return false; }
    template <class Promise>
    std::coroutine_handle<> await_suspend(std::coroutine_handle<Promise> self) noexcept {
      TaskPromiseBase& promise = self.promise();
      if (promise.continuation_)
        return promise.continuation_;
      if (promise.detached_) {
        // Nobody holds the task any more: the frame is freed here and its failure logged.
        if (promise.failure_)
          logUnobservedFailure(promise.failure_);
        self.destroy();
      }
      return std::noop_coroutine();
    }
    void await_resume() const noexcept {}
  };
  FinalAwaiter final_suspend() noexcept { return {}; }

  void unhandled_exception() noexcept { failure_ = std::current_exception(); }

  std::coroutine_handle<> continuation_;
  std::exception_ptr failure_;
  bool detached_ = false;
  bool observed_ = false;

protected:
  void rethrowFailure() {
    observed_ = true;
    if (failure_)
      std::rethrow_exception(failure_);
  }
};

template <class T> class TaskPromise : public TaskPromiseBase {
public:
  Task<T> get_return_object() noexcept;
  void return_value(T value) { value_.emplace(std::move(value)); }
  T take() {
    rethrowFailure();
    return std::move(*value_);
  }

private:
  std::optional<T> value_;
};

template <> class TaskPromise<void> : public TaskPromiseBase {
public:
  Task<void> get_return_object() noexcept;
  void return_void() noexcept {}
  void take() { rethrowFailure(); }
};

} // namespace detail

// A coroutine task of the main thread. It starts at once and runs until it first waits; awaiting
// it from another task suspends that task until it finishes, then hands over its value or
// rethrows its failure. A task is awaited at most once.
//
// A task that finishes after its Task object was dropped or detached frees its own frame and
// writes its failure, if any, to the error log; so does one dropped after finishing with a failure
// nobody took.
//
// Main thread only: tasks resume on the main thread (worker jobs hand their continuations to the
// MainThreadQueue).
template <class T> class [[nodiscard]] Task {
public:
  using promise_type = detail::TaskPromise<T>;
  using Handle = std::coroutine_handle<promise_type>;

  Task() = default;
  Task(Task&& other) noexcept : handle_(std::exchange(other.handle_, {})) {}
  Task& operator=(Task&& other) noexcept {
    if (this != &other) {
      release();
      handle_ = std::exchange(other.handle_, {});
    }
    return *this;
  }
  Task(const Task&) = delete;
  Task& operator=(const Task&) = delete;
  ~Task() { release(); }

  // False for a default-constructed, moved-from or detached task.
  bool valid() const noexcept { return static_cast<bool>(handle_); }
  bool done() const noexcept { return handle_ && handle_.done(); }

  // Lets the task run on by itself; see the class comment.
  void detach() noexcept { release(); }

  // The value of a finished task, or its failure rethrown.
  T result() {
    if (!done())
      throw std::logic_error("task result read before the task finished");
    return handle_.promise().take();
  }

  struct Awaiter {
    Handle handle;
    // A finished task reports ready, so chains of tasks that finish at once never suspend.
    bool await_ready() const noexcept { return handle.done(); }
    void await_suspend(std::coroutine_handle<> awaiting) const noexcept {
      handle.promise().continuation_ = awaiting;
    }
    T await_resume() const { return handle.promise().take(); }
  };
  Awaiter operator co_await() const& noexcept { return Awaiter{handle_}; }
  Awaiter operator co_await() const&& noexcept { return Awaiter{handle_}; }

private:
  friend class detail::TaskPromise<T>;
  explicit Task(Handle handle) noexcept : handle_(handle) {}

  void release() noexcept {
    if (!handle_)
      return;
    Handle handle = std::exchange(handle_, {});
    auto& promise = handle.promise();
    if (!handle.done()) {
      promise.detached_ = true;
      return;
    }
    if (promise.failure_ && !promise.observed_)
      detail::logUnobservedFailure(promise.failure_);
    handle.destroy();
  }

  Handle handle_;
};

namespace detail {

template <class T> Task<T> TaskPromise<T>::get_return_object() noexcept {
  return Task<T>(std::coroutine_handle<TaskPromise<T>>::from_promise(*this));
}

inline Task<void> TaskPromise<void>::get_return_object() noexcept {
  return Task<void>(std::coroutine_handle<TaskPromise<void>>::from_promise(*this));
}

} // namespace detail

} // namespace kalimba
