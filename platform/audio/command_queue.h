#pragma once

#include <atomic>
#include <cstddef>
#include <memory>

namespace kalimba {

// Fixed-capacity queue between exactly one producer thread and one consumer thread. Neither side
// locks or allocates after construction; a full queue refuses the push.
template <typename T> class CommandQueue {
public:
  explicit CommandQueue(size_t capacity)
      : capacity_(capacity + 1), items_(std::make_unique<T[]>(capacity + 1)) {}

  // Producer side.
  bool push(const T& item) {
    size_t tail = tail_.load(std::memory_order_relaxed);
    size_t next = tail + 1 == capacity_ ? 0 : tail + 1;
    if (next == head_.load(std::memory_order_acquire))
      return false;
    items_[tail] = item;
    tail_.store(next, std::memory_order_release);
    return true;
  }

  // Consumer side.
  bool pop(T& item) {
    size_t head = head_.load(std::memory_order_relaxed);
    if (head == tail_.load(std::memory_order_acquire))
      return false;
    item = items_[head];
    head_.store(head + 1 == capacity_ ? 0 : head + 1, std::memory_order_release);
    return true;
  }

  size_t capacity() const { return capacity_ - 1; }

private:
  const size_t capacity_;
  std::unique_ptr<T[]> items_;
  alignas(64) std::atomic<size_t> head_{0};
  alignas(64) std::atomic<size_t> tail_{0};
};

} // namespace kalimba
