#include <gtest/gtest.h>

#include "platform/core/event.h"
#include "tests/support/allocation_count.h"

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
  const long beforeAdd = testing::allocationCount();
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

  EXPECT_GT(testing::allocationCount(), beforeAdd);

  const long before = testing::allocationCount();
  for (int i = 0; i < 100; ++i)
    event.raise(1);
  const long after = testing::allocationCount();

  EXPECT_EQ(after - before, 0);
  EXPECT_EQ(sum, 300);
  EXPECT_EQ(counter.total, 100);
}

} // namespace
} // namespace kalimba
