#pragma once

#include <cstddef>
#include <utility>
#include <vector>

namespace kalimba {

// First-in first-out queue on a ring of slots. It grows only when full, so a steady cycle of
// push and pop (or push and remove) allocates nothing. A slot left by pop or remove is reset to
// T{}, so a queue of handles or pointers keeps nothing alive that has left it.
template <class T> class Fifo {
public:
  bool empty() const { return count_ == 0; }
  std::size_t size() const { return count_; }

  // The oldest value; the queue must not be empty.
  const T& front() const { return slots_[head_]; }

  void push(T value) {
    if (count_ == slots_.size())
      grow();
    at(count_) = std::move(value);
    ++count_;
  }

  // Takes the oldest value out; the queue must not be empty.
  T pop() {
    T value = std::move(slots_[head_]);
    slots_[head_] = T{};
    head_ = (head_ + 1) % slots_.size();
    --count_;
    return value;
  }

  // Takes out the oldest value equal to `value`, wherever it stands; the others keep their order.
  bool remove(const T& value) {
    for (std::size_t i = 0; i < count_; ++i) {
      if (!(at(i) == value))
        continue;
      for (std::size_t j = i; j + 1 < count_; ++j)
        at(j) = std::move(at(j + 1));
      at(count_ - 1) = T{};
      --count_;
      return true;
    }
    return false;
  }

  void clear() {
    for (T& slot : slots_)
      slot = T{};
    head_ = count_ = 0;
  }

private:
  T& at(std::size_t i) { return slots_[(head_ + i) % slots_.size()]; }

  void grow() {
    std::vector<T> next(slots_.empty() ? 4 : slots_.size() * 2);
    for (std::size_t i = 0; i < count_; ++i)
      next[i] = std::move(at(i));
    slots_ = std::move(next);
    head_ = 0;
  }

  std::vector<T> slots_;
  std::size_t head_ = 0, count_ = 0;
};

} // namespace kalimba
