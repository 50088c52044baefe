#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>

#include "platform/event.h"

// Counts every allocation in this binary, to show that raising an event allocates nothing.
namespace {
std::atomic<long> allocations{0};
}

void* operator new(std::size_t size) {
  allocations.fetch_add(1, std::memory_order_relaxed);
  if (void* p = std::malloc(size == 0 ? 1 : size))
    return p;
  throw std::bad_alloc();
}
void* operator new[](std::size_t size) {
  return operator new(size);
}
void operator delete(void* p) noexcept {
  std::free(p);
}
void operator delete[](void* p) noexcept {
  std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
  std::free(p);
}
void operator delete[](void* p, std::size_t) noexcept {
  std::free(p);
}

namespace kalimba {
namespace {

struct Counter {
  int total = 0;
  void onValue(int v) { total += v; }
};

TEST(EventRaiseAlloc, RaiseWithSeveralListenersAllocatesNothing) {
  Event<int> event;
  Counter counter;
  int sum = 0;
  // Adding copies the list, so the counter is seen to work.
  const long beforeAdd = allocations.load();
  // Captures larger than a small-buffer callable, so their storage lives on the heap.
  struct Big {
    int* sum;
    long pad[8];
  } big{&sum, {}};
  event.add([&sum](int v) { sum += v; });
  event.add([big](int v) { *big.sum += v; });
  event.add(counter, &Counter::onValue);
  Event<int> nested;
  nested.add([&sum](int v) { sum += v; });
  event.add([&nested](int v) { nested.raise(v); });

  EXPECT_GT(allocations.load(), beforeAdd);

  const long before = allocations.load();
  for (int i = 0; i < 100; ++i)
    event.raise(1);
  const long after = allocations.load();

  EXPECT_EQ(after - before, 0);
  EXPECT_EQ(sum, 300);
  EXPECT_EQ(counter.total, 100);
}

} // namespace
} // namespace kalimba
