#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/core/event.h"

namespace kalimba {
namespace {

using Trace = std::vector<std::string>;

struct Recorder {
  Trace* trace;
  std::string name;
  void onValue(int v) { trace->push_back(name + ":" + std::to_string(v)); }
  void onOther(int v) { trace->push_back(name + " other:" + std::to_string(v)); }
  void onConst(int v) const { trace->push_back(name + " const:" + std::to_string(v)); }
};

TEST(Event, RaiseCallsListenersInOrderWithArguments) {
  Event<int, const std::string&> event;
  Trace trace;
  event.add([&](int n, const std::string& s) {
    trace.push_back(std::string("a") + std::to_string(n) + s);
  });
  event.add([&](int n, const std::string& s) {
    trace.push_back(std::string("b") + std::to_string(n) + s);
  });
  event.raise(7, "x");
  EXPECT_EQ(trace, (Trace{"a7x", "b7x"}));
  EXPECT_EQ(event.size(), 2u);
}

TEST(Event, RemoveByIdAndRemoveAll) {
  Event<int> event;
  Trace trace;
  const ListenerId a = event.add([&](int) { trace.push_back("a"); });
  event.add([&](int) { trace.push_back("b"); });
  EXPECT_TRUE(event.remove(a));
  EXPECT_FALSE(event.remove(a));
  EXPECT_FALSE(event.remove(ListenerId{}));
  event.raise(0);
  EXPECT_EQ(trace, (Trace{"b"}));

  event.removeAll();
  EXPECT_TRUE(event.empty());
  event.raise(0);
  EXPECT_EQ(trace, (Trace{"b"}));
}

TEST(Event, MemberListenersAreRemovedByObjectAndMember) {
  Event<int> event;
  Trace trace;
  Recorder first{&trace, "first"};
  Recorder second{&trace, "second"};
  event.add(first, &Recorder::onValue);
  event.add(first, &Recorder::onOther);
  event.add(second, &Recorder::onValue);
  event.add(second, &Recorder::onConst);

  // Same member on another object, or another member on the same object, is a different listener.
  EXPECT_TRUE(event.remove(first, &Recorder::onValue));
  EXPECT_FALSE(event.remove(first, &Recorder::onValue));
  EXPECT_TRUE(event.remove(second, &Recorder::onConst));
  event.raise(1);
  EXPECT_EQ(trace, (Trace{"first other:1", "second:1"}));
}

TEST(Event, MemberAddedTwiceIsRemovedOnceAtATime) {
  Event<int> event;
  Trace trace;
  Recorder r{&trace, "r"};
  event.add(r, &Recorder::onValue);
  event.add(r, &Recorder::onValue);
  EXPECT_TRUE(event.remove(r, &Recorder::onValue));
  event.raise(2);
  EXPECT_EQ(trace, (Trace{"r:2"}));
  EXPECT_TRUE(event.remove(r, &Recorder::onValue));
  EXPECT_TRUE(event.empty());
}

// A listener that removes itself and others and adds a new one: the raise in progress still sees
// the list it started with; the next raise sees the changes.
TEST(Event, ChangesDuringRaiseApplyFromTheNextRaise) {
  Event<int> event;
  Trace trace;
  ListenerId self;
  ListenerId later;
  self = event.add([&](int v) {
    trace.push_back("self:" + std::to_string(v));
    event.remove(self);
    event.remove(later);
    event.add([&](int w) { trace.push_back("added:" + std::to_string(w)); });
  });
  later = event.add([&](int v) { trace.push_back("later:" + std::to_string(v)); });

  event.raise(1);
  EXPECT_EQ(trace, (Trace{"self:1", "later:1"}));
  trace.clear();
  event.raise(2);
  EXPECT_EQ(trace, (Trace{"added:2"}));
}

TEST(Event, RemoveAllDuringRaiseStillFinishesTheSnapshot) {
  Event<> event;
  Trace trace;
  event.add([&] {
    trace.push_back("a");
    event.removeAll();
  });
  event.add([&] { trace.push_back("b"); });
  event.raise();
  EXPECT_EQ(trace, (Trace{"a", "b"}));
  EXPECT_TRUE(event.empty());
}

// A raise inside a listener of the same event (depth-limited) and of another event.
TEST(Event, RaisesNest) {
  Event<int> same;
  Event<int> other;
  Trace trace;
  same.add([&](int depth) {
    trace.push_back("same:" + std::to_string(depth));
    if (depth < 2)
      same.raise(depth + 1);
    other.raise(depth);
  });
  ListenerId otherId = other.add([&](int depth) {
    trace.push_back("other:" + std::to_string(depth));
    other.remove(otherId);
  });
  same.raise(0);
  // The other event's listener removed itself in the innermost raise, so the outer ones skip it.
  EXPECT_EQ(trace, (Trace{"same:0", "same:1", "same:2", "other:2"}));
}

} // namespace
} // namespace kalimba
