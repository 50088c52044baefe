/*
 * Checks when tweens deliver their values, frame by frame. A tween is started either from a
 * component's frame work, from a hook in the render phase, or directly between steps, and its
 * callbacks record the value with the frame it came in. Stepping the fixture's world then drives
 * everything, so expectations can name exact frames. A tween's first update is at elapsed zero,
 * which is why N steps of duration give N + 1 updates.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/scene/world.h"
#include "platform/tween.h"
#include "tests/support/world_fixture.h"

namespace kalimba {
namespace {

struct Sample {
  std::uint64_t frame;
  float value;
};

// Starts a tween from its frame work, in the frame a test picks.
struct Starter : Component {
  std::uint64_t atFrame = 0;
  float duration = 0;
  Easing easing = kDefaultEasing;
  std::vector<Sample> updates;
  std::uint64_t completedAt = 0;
  void onFrame() override {
    if (world().time().frameCount != atFrame)
      return;
    // The callbacks hold this component by pointer, and the tween is tied to the component's own
    // object, whose destruction ends it.
    Tweens::Value(
        object(), 10, 20, duration,
        [this](float v) {
          updates.push_back({world().time().frameCount, v});
        },
        [this] { completedAt = world().time().frameCount; }, easing);
  }
};

class TweenTiming : public testing::WorldFixture {};

TEST(TweenEasing, DefaultIsSmoothStep) {
  EXPECT_EQ(kDefaultEasing, Easing::SmoothStep);
  // Input outside 0 to 1 must clamp to the end values. Smooth step is t * t * (3 - 2 * t): at 0.25
  // that is 0.0625 * 2.5 = 0.15625.
  struct Case {
    float t, linear, smooth;
  } cases[] = {
      {-1, 0, 0}, {0, 0, 0}, {0.25f, 0.25f, 0.15625f}, {0.5f, 0.5f, 0.5f}, {0.75f, 0.75f, 0.84375f},
      {1, 1, 1},  {2, 1, 1}};
  for (const Case& c : cases) {
    EXPECT_FLOAT_EQ(ease(Easing::Linear, c.t), c.linear) << c.t;
    EXPECT_FLOAT_EQ(ease(Easing::SmoothStep, c.t), c.smooth) << c.t;
  }
}

TEST_F(TweenTiming, FirstUpdateAtZeroInTheStartingFrameLastWritesTheEndValue) {
  auto& s = world().createObject("panel").addComponent<Starter>();
  s.atFrame = 3;
  s.duration = 4.0f / 64; // four steps of 1/64 s
  s.easing = Easing::Linear;
  step(10);
  // Each 1/64 s step is a quarter of the duration, so it adds 2.5 to the value.
  const std::vector<std::pair<std::uint64_t, float>> expected = {
      {3, 10}, {4, 12.5f}, {5, 15}, {6, 17.5f}, {7, 20}};
  ASSERT_EQ(s.updates.size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(s.updates[i].frame, expected[i].first) << i;
    EXPECT_FLOAT_EQ(s.updates[i].value, expected[i].second) << i;
  }
  EXPECT_EQ(s.completedAt, 7u) << "completes at the update that reaches the duration";
  EXPECT_EQ(world().state<Tweens>().count(), 0u);
}

TEST_F(TweenTiming, ZeroDurationCompletesBeforeThatFramesPicture) {
  auto& s = world().createObject("panel").addComponent<Starter>();
  s.atFrame = 2;
  // Stays -1 if the hook runs in frame 2 before any update has arrived.
  float pictured = -1;
  world().addPhaseHook(FramePhase::Render, [&] {
    if (world().time().frameCount == 2)
      pictured = s.updates.empty() ? -1 : s.updates.back().value;
  });
  step(3);
  ASSERT_EQ(s.updates.size(), 1u);
  EXPECT_EQ(s.updates[0].frame, 2u);
  EXPECT_EQ(s.updates[0].value, 20) << "the end value, not the start";
  EXPECT_EQ(s.completedAt, 2u);
  EXPECT_EQ(pictured, 20);
}

TEST_F(TweenTiming, StartedAfterTheTweenPhaseBeginsNextFrameAtZero) {
  SceneObject& panel = world().createObject("panel");
  std::vector<Sample> updates;
  // Uses up frame 1, so the four steps below cover frames 2 to 5 and the hook starts its tween in
  // the first of them.
  step();
  world().addPhaseHook(FramePhase::Render, [&] {
    if (world().time().frameCount == 2)
      Tweens::Value(panel, 0, 1, 2.0f / 64, [&](float v) {
        updates.push_back({world().time().frameCount, v});
      });
  });
  step(4);
  // Values 0, 0.5 and 1 in frames 3, 4 and 5.
  ASSERT_EQ(updates.size(), 3u);
  EXPECT_EQ(updates[0].frame, 3u);
  EXPECT_EQ(updates[0].value, 0);
  EXPECT_EQ(updates[2].frame, 5u);
  EXPECT_EQ(updates[2].value, 1);
}

TEST_F(TweenTiming, DiesWithItsObjectAndChainsWithinThePhase) {
  SceneObject& doomed = world().createObject("doomed");
  SceneObject& other = world().createObject("other");
  int doomedUpdates = 0, doomedDone = 0;
  std::vector<std::string> chain;
  Tweens::Value(
      doomed, 0, 1, 1, [&](float) { ++doomedUpdates; }, [&] { ++doomedDone; });
  // A fade whose completion starts the next one: both in the same frame when instant.
  Tweens::Value(
      other, 0, 1, 0, [&](float) { chain.push_back("first"); },
      [&] { Tweens::Value(other, 1, 0, 0, [&](float) { chain.push_back("second"); }); });
  step(2);
  EXPECT_EQ(chain, (std::vector<std::string>{"first", "second"}));
  // One update at elapsed zero and one at 1/64 s, far from the full second, so the tween is still
  // running when its object is destroyed.
  EXPECT_EQ(doomedUpdates, 2);

  world().destroy(doomed);
  step(3);
  EXPECT_EQ(doomedUpdates, 2) << "no update once its object is being destroyed";
  EXPECT_EQ(doomedDone, 0);
  EXPECT_EQ(world().state<Tweens>().count(), 0u);
}

} // namespace
} // namespace kalimba
