/*
 * Checks what the world's Input reports in each frame when touches, pointer changes and key
 * changes are scripted ahead. Tests queue events through the fixture, either for the next frame or
 * for a numbered one, and step() then runs the frames that deliver them. Touches last for one
 * frame and must be queued again for the next, while pointer and key state holds until a change
 * arrives. The last test fills an InputFrame directly, without running the world.
 */
#include <gtest/gtest.h>

#include <vector>

#include "platform/input/input.h"
#include "platform/input/scripted_input.h"
#include "tests/support/world_fixture.h"

namespace kalimba {
namespace {

// Here in() is the state under test, as the world sees it, while the inherited input() is the
// script that feeds it. Queued events show in in() only after a step().
class InputTest : public testing::WorldFixture {
protected:
  Input& in() { return world().state<Input>(); }
  // Returns a copy, so the result stays valid after later steps.
  std::vector<Touch> touches() { return {in().touches().begin(), in().touches().end()}; }
};

// Reads the touches during its frame work, as the instrument does.
class TouchReader : public Component {
public:
  // One entry per onFrame() call, with an empty one for a frame without touches, so the index
  // tells the frame.
  std::vector<std::vector<Touch>> seen;

protected:
  void onFrame() override {
    auto t = world().state<Input>().touches();
    seen.emplace_back(t.begin(), t.end());
  }
};

// The finger ids 7, 2, 5 are deliberately out of order: a list sorted by id would fail.
TEST_F(InputTest, TouchesComeInHostOrderWithTheirPhasesAndOnlyInTheirFrame) {
  const Touch a{7, {10, 20}, TouchPhase::Moved, 3};
  const Touch b{2, {30, 40}, TouchPhase::Ended, 4};
  const Touch c{5, {50, 60}, TouchPhase::Began, 5};
  touchNextFrame(a);
  touchNextFrame(b);
  touchNextFrame(c);
  step();
  EXPECT_EQ(touches(), (std::vector<Touch>{a, b, c})) << "a touch that ends this frame is listed";
  EXPECT_EQ(in().touchCount(), 3);
  EXPECT_EQ(in().touch(1), b);
  // Nothing is queued for this frame, so the earlier touches must be gone, including those that
  // never ended.
  step();
  EXPECT_EQ(in().touchCount(), 0);
}

TEST_F(InputTest, FrameWorkSeesTheSnapshotOfItsOwnFrame) {
  auto& reader = world().createObject("reader").addComponent<TouchReader>();
  step(); // the reader's first frame
  const Touch t{1, {5, 5}, TouchPhase::Began, 1};
  touchNextFrame(t);
  step();
  step();
  // Three steps give three entries. The touch was queued after the first step, so it belongs to
  // the second entry alone.
  ASSERT_EQ(reader.seen.size(), 3u);
  EXPECT_TRUE(reader.seen[0].empty());
  EXPECT_EQ(reader.seen[1], (std::vector<Touch>{t}));
  EXPECT_TRUE(reader.seen[2].empty());
}

TEST_F(InputTest, StrokeLandsMovesAndLifts) {
  const std::uint64_t first = nextFrameNumber();
  // Four frames span three moves, so y advances by 60 / 3 = 20 a frame: 100, 120, 140, 160. The
  // first frame is Began and the last is Ended, already at the end point.
  input().addStroke(first, 4, {100, 100}, {100, 160}, 4, 2);
  // Starts one frame later and lasts three, so both strokes lift in the fourth frame. Its middle
  // frame is Stationary because the position does not change.
  input().addStroke(first + 1, 9, {300, 50}, {300, 50}, 3, 2); // a tap that does not move
  struct Expect {
    std::vector<Touch> touches;
  };
  const std::vector<Expect> frames = {
      {{{4, {100, 100}, TouchPhase::Began, 2}}},
      {{{4, {100, 120}, TouchPhase::Moved, 2}, {9, {300, 50}, TouchPhase::Began, 2}}},
      {{{4, {100, 140}, TouchPhase::Moved, 2}, {9, {300, 50}, TouchPhase::Stationary, 2}}},
      {{{4, {100, 160}, TouchPhase::Ended, 2}, {9, {300, 50}, TouchPhase::Ended, 2}}},
      {{}},
  };
  for (std::size_t i = 0; i < frames.size(); ++i) {
    step();
    EXPECT_EQ(touches(), frames[i].touches) << "frame " << i;
  }
  EXPECT_EQ(input().pending(), 0u);
}

TEST_F(InputTest, TouchQueuedForAFramePastIsDropped) {
  input().addTouch(1, Touch{1, {1, 1}, TouchPhase::Began, 1});
  input().addTouch(3, Touch{2, {2, 2}, TouchPhase::Began, 1});
  step(2);                                                     // frames 1 and 2
  // The late touch must neither appear in frame 3 nor disturb finger 2, which is queued for that
  // frame.
  input().addTouch(2, Touch{3, {3, 3}, TouchPhase::Began, 1}); // too late
  step();
  ASSERT_EQ(in().touchCount(), 1);
  EXPECT_EQ(in().touch(0).fingerId, 2);
}

TEST_F(InputTest, WithMultiTouchOffOnlyTheFirstFingerDownIsReported) {
  in().setMultiTouchEnabled(false);
  EXPECT_FALSE(in().multiTouchEnabled());
  const std::uint64_t f = nextFrameNumber();
  // Finger 2 lands beside finger 1 and stays after finger 1 lifts; finger 3 lands later.
  input().addTouch(f, {1, {10, 10}, TouchPhase::Began, 1});
  input().addTouch(f, {2, {20, 20}, TouchPhase::Began, 1});
  // Finger 2 is queued ahead of finger 1 here, so picking whichever touch comes first in the list
  // would report the wrong finger.
  input().addTouch(f + 1, {2, {20, 20}, TouchPhase::Stationary, 1});
  input().addTouch(f + 1, {1, {11, 10}, TouchPhase::Moved, 1});
  input().addTouch(f + 2, {2, {20, 20}, TouchPhase::Stationary, 1});
  input().addTouch(f + 2, {1, {12, 10}, TouchPhase::Ended, 1});
  input().addTouch(f + 3, {2, {20, 20}, TouchPhase::Stationary, 1});
  input().addTouch(f + 4, {2, {20, 20}, TouchPhase::Stationary, 1});
  input().addTouch(f + 4, {3, {30, 30}, TouchPhase::Began, 1});
  // The fourth frame is empty because finger 2 is not promoted when finger 1 lifts. Finger 3 is
  // reported in the fifth, since it lands while no reported finger is down, although finger 2 is
  // still listed before it.
  const std::vector<std::vector<int>> expected = {{1}, {1}, {1}, {}, {3}};
  for (std::size_t i = 0; i < expected.size(); ++i) {
    step();
    std::vector<int> ids;
    for (const Touch& t : in().touches())
      ids.push_back(t.fingerId);
    EXPECT_EQ(ids, expected[i]) << "frame " << i;
  }

  in().setMultiTouchEnabled(true);
  touchNextFrame({3, {30, 30}, TouchPhase::Stationary, 1});
  // Finger 2 was held back until now; with multi-touch on it is reported again without having to
  // land anew.
  touchNextFrame({2, {20, 20}, TouchPhase::Stationary, 1});
  step();
  EXPECT_EQ(in().touchCount(), 2);
}

TEST_F(InputTest, PointerHoldsUntilChanged) {
  pointerNextFrame({40, 50}, true);
  step();
  EXPECT_EQ(in().pointerPosition(), (Vector2{40, 50}));
  EXPECT_TRUE(in().pointerHeld());
  // No pointer event is queued for this step, so the held state must carry over from the frame
  // before.
  step();
  EXPECT_TRUE(in().pointerHeld()) << "the button stays held until released";
  pointerNextFrame({45, 50}, false);
  step();
  EXPECT_EQ(in().pointerPosition(), (Vector2{45, 50}));
  EXPECT_FALSE(in().pointerHeld());
}

TEST_F(InputTest, KeysGoDownAreHeldAndGoUpOncePerChange) {
  struct Row {
    Key key;
    const char* down; // per frame: 1 went down this frame
    const char* held;
    const char* up;
  };
  // The numbers 2 and 4 below are absolute, so this test relies on its first step being frame 1.
  keyNextFrame(Key::LeftShift, true); // frame 1
  keyNextFrame(Key::Alpha7, true);
  input().setKey(2, Key::Alpha7, false);
  input().setKey(4, Key::LeftShift, false);
  input().setKey(4, Key::Space, true);
  // Each string has one character per frame. LeftShift goes down in frame 1 and up in frame 4, so
  // it is held for "1110" and up in "0001": the frame of release no longer counts as held.
  const Row rows[] = {
      {Key::LeftShift, "1000", "1110", "0001"}, {Key::Alpha7, "1000", "1000", "0100"},
      {Key::Space, "0001", "0001", "0000"},     {Key::LeftAlt, "0000", "0000", "0000"},
      {Key::Alpha0, "0000", "0000", "0000"},
  };
  // The size 5 must match the number of rows, as must the bounds of both loops over them.
  std::string down[5], held[5], up[5];
  for (int frame = 0; frame < 4; ++frame) {
    step();
    for (int r = 0; r < 5; ++r) {
      down[r] += in().keyDown(rows[r].key) ? '1' : '0';
      held[r] += in().keyHeld(rows[r].key) ? '1' : '0';
      up[r] += in().keyUp(rows[r].key) ? '1' : '0';
    }
  }
  for (int r = 0; r < 5; ++r) {
    EXPECT_EQ(down[r], rows[r].down) << "row " << r;
    EXPECT_EQ(held[r], rows[r].held) << "row " << r;
    EXPECT_EQ(up[r], rows[r].up) << "row " << r;
  }
}

TEST_F(InputTest, FrameDropsTouchesBeyondItsCapacity) {
  InputFrame frame;
  for (int i = 0; i < InputFrame::kMaxTouches; ++i)
    EXPECT_TRUE(frame.addTouch({i, {}, TouchPhase::Began, 1}));
  // A full frame refuses the touch by returning false and keeps its count, so the caller can tell
  // that it was dropped.
  EXPECT_FALSE(frame.addTouch({99, {}, TouchPhase::Began, 1}));
  EXPECT_EQ(frame.touchCount, InputFrame::kMaxTouches);
}

} // namespace
} // namespace kalimba
