/*
 * Coroutines are started on a component or on the world, and their marks, each stamped with the
 * frame count, show in which frame they resume. The first stretch runs inside the start call, and
 * later stretches run as step() advances the frames. The tests cover the kinds of wait, who keeps
 * a routine alive, and how one ends: by returning, throwing, being stopped or losing its
 * component.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/world_fixture.h"

namespace kalimba {
namespace {

class Host : public Component {};

struct Guard {
  std::vector<std::string>* trace;
  // A Guard is a local of the coroutine, so its destructor runs when a suspended coroutine's frame
  // is destroyed, which makes that moment visible in the trace.
  ~Guard() { trace->push_back("frame freed"); }
};

class Routines : public testing::WorldFixture {
public:
  std::vector<std::string> trace;
  Host& host = world().createObject("host").addComponent<Host>();

  void mark(const std::string& what) {
    trace.push_back(what + " @" + std::to_string(world().time().frameCount));
  }
};

TEST_F(Routines, FirstStepRunsInsideStartThenOncePerFrame) {
  // State is passed as parameters because the coroutine frame keeps those, while captures would
  // live in the lambda object, a temporary that is gone before the second step.
  host.startRoutine([](Routines& t) -> Routine {
    t.mark("first");
    co_await nextFrame();
    t.mark("second");
    co_await nextFrame();
    t.mark("third");
  }(*this));
  EXPECT_EQ(trace, (std::vector<std::string>{"first @0"}));
  step(3);
  EXPECT_EQ(trace, (std::vector<std::string>{"first @0", "second @1", "third @2"}));
  EXPECT_EQ(world().routines().count(), 0u);
}

TEST_F(Routines, DelayCountsGameTimeAndConditionIsCheckedFromTheNextFrame) {
  bool ready = true;
  host.startRoutine([](Routines& t, bool& r) -> Routine {
    co_await waitSeconds(0.25); // 16 frames of 1/64 s
    t.mark("delay over");
    // The condition already holds, yet the wait still costs one frame: the delay ends in frame 16
    // and the next mark comes in 17.
    co_await waitUntil([&r] { return r; });
    t.mark("condition held");
    r = false;
    co_await waitUntil([&r] { return r; });
    t.mark("condition held again");
  }(*this, ready));
  step(15);
  EXPECT_TRUE(trace.empty());
  step();
  EXPECT_EQ(trace, (std::vector<std::string>{"delay over @16"}));
  step();
  EXPECT_EQ(trace.back(), "condition held @17");
  // Frames 18 to 22 pass with the condition false, so setting it true lets the routine go on in
  // frame 23.
  step(5);
  EXPECT_EQ(trace.size(), 2u);
  ready = true;
  step();
  EXPECT_EQ(trace.back(), "condition held again @23");
}

TEST_F(Routines, FrozenGameTimeHoldsADelay) {
  host.startRoutine([](Routines& t) -> Routine {
    co_await waitSeconds(1.0 / 64.0);
    t.mark("done");
  }(*this));
  // Ten frames raise the frame count but add no game time, so the 1/64 s delay is only met by
  // frame 11.
  world().setTimeScale(0);
  step(10);
  EXPECT_TRUE(trace.empty());
  world().setTimeScale(1);
  step();
  EXPECT_EQ(trace, (std::vector<std::string>{"done @11"}));
}

TEST_F(Routines, KeepRunningWhileDisabledOrInactiveAndStopWhenDestroyed) {
  host.startRoutine([](Routines& t) -> Routine {
    Guard g{&t.trace};
    for (;;) {
      t.mark("tick");
      co_await nextFrame();
    }
  }(*this));
  host.setEnabled(false);
  step();
  host.object().setActive(false);
  step();
  EXPECT_EQ(trace, (std::vector<std::string>{"tick @0", "tick @1", "tick @2"}));
  world().destroy(host.object());
  step();
  EXPECT_EQ(trace.back(), "frame freed") << "the routine's frame is freed with its component";
  EXPECT_EQ(world().routines().count(), 0u);
}

TEST_F(Routines, AppRoutineOutlivesComponentsAndFailuresAreLogged) {
  int steps = 0;
  world().startAppRoutine([](int& n) -> Routine {
    // The first wait is reached inside the start call with n at 0, and each frame adds one, so n
    // is 3 after three frames although the host goes in the first.
    for (; n < 3; ++n)
      co_await nextFrame();
  }(steps));
  world().destroy(host.object());
  step(4);
  EXPECT_EQ(steps, 3);

  world().startAppRoutine([]() -> Routine {
    // Waiting first moves the throw out of the start call and into a frame, where it must be
    // logged and not reach step().
    co_await nextFrame();
    throw std::runtime_error("lost the file");
  }());
  step();
  EXPECT_TRUE(log().contains("routine failed: lost the file"));
}

TEST_F(Routines, StoppingARoutineFromAnotherAndStartingOneInsideARoutine) {
  RoutineId victim = host.startRoutine([](Routines& t) -> Routine {
    for (;;) {
      co_await nextFrame();
      t.mark("victim");
    }
  }(*this));
  // The victim was started earlier and so resumes first: it marks frame 1 and is then stopped. The
  // child's first stretch runs inside startRoutine in that same frame, and its second waits for
  // frame 2.
  host.startRoutine([](Routines& t, Host& h, RoutineId v) -> Routine {
    co_await nextFrame();
    h.stopRoutine(v);
    h.startRoutine([](Routines& tt) -> Routine {
      tt.mark("child first");
      co_await nextFrame();
      tt.mark("child second");
    }(t));
  }(*this, host, victim));
  step(2);
  EXPECT_EQ(trace, (std::vector<std::string>{"victim @1", "child first @1", "child second @2"}));
}

} // namespace
} // namespace kalimba
