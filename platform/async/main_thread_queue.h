#pragma once

#include <condition_variable>
#include <coroutine>
#include <cstddef>
#include <functional>
#include <mutex>
#include <variant>
#include <vector>

namespace kalimba {

// Work handed to the main thread from anywhere: continuations of asynchronous tasks and plain
// callbacks. The frame loop drains it once per frame.
//
// The queue does not own posted coroutines: a coroutine still waiting here when the queue is
// destroyed is neither resumed nor destroyed.
class MainThreadQueue {
public:
  MainThreadQueue() = default;
  MainThreadQueue(const MainThreadQueue&) = delete;
  MainThreadQueue& operator=(const MainThreadQueue&) = delete;

  // Called from any thread. The coroutine is resumed by a later drain.
  void post(std::coroutine_handle<> continuation);
  // A typed handle is also callable; this keeps it from being taken for a function.
  template <class Promise> void post(std::coroutine_handle<Promise> continuation) {
    post(std::coroutine_handle<>(continuation));
  }
  // Called from any thread. The function runs in a later drain.
  void post(std::function<void()> work);

  // Called on the main thread. Runs, in posting order, what was posted before this call began;
  // anything posted meanwhile waits for the next drain. Work that throws has its
  // failure written to the error log and the drain goes on. Returns how many items ran.
  std::size_t drain();

  // Called on the main thread, by hosts and tests with nothing else to do: blocks until something
  // is waiting to be drained.
  void waitForWork();

  // Called from any thread: how many items wait for a drain.
  std::size_t pending() const;

private:
  using Item = std::variant<std::coroutine_handle<>, std::function<void()>>;

  void push(Item item);

  mutable std::mutex mutex_;
  std::condition_variable posted_;
  std::vector<Item> items_;
  // The batch vector of the last drain, kept for its capacity so steady drains do not allocate.
  std::vector<Item> spare_;
};

} // namespace kalimba
