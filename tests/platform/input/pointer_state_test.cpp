#include <gtest/gtest.h>

#include <vector>

#include "platform/input/pointer_state.h"

namespace kalimba {
namespace {

struct Seen {
  std::vector<Touch> touches;
  bool pointerHeld;
  std::uint32_t keys;
};

Seen readFrame(PointerState& state) {
  InputFrame frame;
  state.read(frame);
  return {{frame.touches.begin(), frame.touches.begin() + frame.touchCount},
          frame.pointerHeld,
          frame.keysHeld};
}

// A press and its release between two frames are seen pressed in one frame, released in the
// next, and gone after: a quick tap still strikes.
TEST(PointerState, APressReleasedBeforeTheFrameIsSeenForOneFrame) {
  PointerState state;
  state.mouseDown({10, 20});
  state.mouseUp({12, 20});
  state.key(Key::Alpha3, true);
  state.key(Key::Alpha3, false);
  const std::uint32_t three = 1u << static_cast<int>(Key::Alpha3);

  Seen first = readFrame(state);
  ASSERT_EQ(first.touches.size(), 1u);
  EXPECT_EQ(first.touches[0].fingerId, PointerState::kMouseTouchId);
  EXPECT_EQ(first.touches[0].phase, TouchPhase::Began);
  EXPECT_TRUE(first.touches[0].fromPointer);
  EXPECT_TRUE(first.pointerHeld);
  EXPECT_EQ(first.keys, three);

  Seen second = readFrame(state);
  ASSERT_EQ(second.touches.size(), 1u);
  EXPECT_EQ(second.touches[0].phase, TouchPhase::Ended);
  EXPECT_FALSE(second.pointerHeld);
  EXPECT_EQ(second.keys, 0u);

  EXPECT_TRUE(readFrame(state).touches.empty());
}

// Fingers take the lowest free id, keep it while held (Stationary when still), and a lifted
// finger's id is free again once its end was reported.
TEST(PointerState, FingersTakeTheLowestFreeIdAndKeepIt) {
  PointerState state;
  state.fingerDown(1, 100, {1, 1});
  state.fingerDown(1, 200, {2, 2});
  state.fingerDown(1, 100, {9, 9}); // the same finger again: no second touch
  Seen first = readFrame(state);
  ASSERT_EQ(first.touches.size(), 2u);
  EXPECT_EQ(first.touches[0].fingerId, 0);
  EXPECT_EQ(first.touches[1].fingerId, 1);
  EXPECT_EQ(first.touches[0].position, (Vector2{1, 1}));

  state.fingerMove(1, 200, {3, 3});
  state.fingerUp(1, 100, {1, 1});
  Seen second = readFrame(state);
  ASSERT_EQ(second.touches.size(), 2u);
  EXPECT_EQ(second.touches[0].phase, TouchPhase::Ended);
  EXPECT_EQ(second.touches[1].phase, TouchPhase::Moved);
  EXPECT_EQ(second.touches[1].position, (Vector2{3, 3}));

  state.fingerDown(2, 300, {4, 4});
  Seen third = readFrame(state);
  ASSERT_EQ(third.touches.size(), 2u);
  EXPECT_EQ(third.touches[0].fingerId, 0); // the freed id
  EXPECT_EQ(third.touches[0].phase, TouchPhase::Began);
  EXPECT_EQ(third.touches[1].phase, TouchPhase::Stationary);
}

} // namespace
} // namespace kalimba
