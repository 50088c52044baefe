/*
 * Tests the ring-buffer queue where its indices are easiest to get wrong: growing and removing
 * away from the start of the ring, and letting go of values that have left. Contents are compared
 * by draining, which empties the queue.
 */
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "platform/core/fifo.h"

namespace kalimba {
namespace {

// Empties the queue oldest first.
std::vector<int> drain(Fifo<int>& q) {
  std::vector<int> out;
  while (!q.empty())
    out.push_back(q.pop());
  return out;
}

TEST(Fifo, GrowingWhileWrappedKeepsTheOrder) {
  Fifo<int> q;
  for (int v : {1, 2, 3, 4})
    q.push(v); // the first ring, 4 slots, full
  EXPECT_EQ(q.pop(), 1);
  EXPECT_EQ(q.pop(), 2);
  // After two pops, 3 and 4 sit in the last two slots. 5 and 6 wrap into the first two and fill
  // the ring, so 7 forces it to grow, and copying must begin at the head, not at slot 0.
  for (int v : {5, 6, 7, 8, 9}) // wraps past the end, then grows from a head in the middle
    q.push(v);
  EXPECT_EQ(q.front(), 3);
  EXPECT_EQ(q.size(), 7u);
  EXPECT_EQ(drain(q), (std::vector<int>{3, 4, 5, 6, 7, 8, 9}));
}

TEST(Fifo, RemoveTakesTheOldestMatchWhereverItStands) {
  struct Case {
    std::vector<int> pushed;
    int popsFirst; // moves the head, so the values straddle the ring's end
    int removed;
    bool found;
    std::vector<int> left;
  };
  const Case cases[] = {
      {{1, 2, 3}, 0, 1, true, {2, 3}},
      {{1, 2, 3}, 0, 2, true, {1, 3}},
      {{1, 2, 3}, 0, 3, true, {1, 2}},
      {{1, 2, 1}, 0, 1, true, {2, 1}},
      {{1, 2, 3}, 0, 9, false, {1, 2, 3}},
      {{0, 0, 0, 1, 2, 3, 4}, 3, 3, true, {1, 2, 4}},
      {{7}, 0, 7, true, {}},
  };
  for (const Case& c : cases) {
    Fifo<int> q;
    for (int v : c.pushed)
      q.push(v);
    for (int i = 0; i < c.popsFirst; ++i)
      q.pop();
    EXPECT_EQ(q.remove(c.removed), c.found) << c.removed;
    EXPECT_EQ(drain(q), c.left) << c.removed;
  }
}

TEST(Fifo, ValuesThatLeaveAreNotKeptAlive) {
  Fifo<std::shared_ptr<int>> q;
  const auto a = std::make_shared<int>(1);
  const auto b = std::make_shared<int>(2);
  const auto c = std::make_shared<int>(3);
  q.push(a);
  q.push(b);
  q.push(c);
  q.pop();
  q.remove(c);
  // A count of 1 means only the local pointer is left, so neither pop nor remove may leave a copy
  // behind in a slot.
  EXPECT_EQ(a.use_count(), 1);
  EXPECT_EQ(c.use_count(), 1);
  EXPECT_EQ(b.use_count(), 2);
  q.clear();
  EXPECT_EQ(b.use_count(), 1);
  EXPECT_TRUE(q.empty());
}

} // namespace
} // namespace kalimba
