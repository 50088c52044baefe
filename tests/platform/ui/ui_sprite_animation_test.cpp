/*
 * Records the sprite's frame after each step to check that an animation advances at its set rate,
 * holds while paused, and then either wraps or ends on the last frame.
 */
#include <gtest/gtest.h>

#include <vector>

#include "platform/ui/ui_sprite_animation.h"
#include "tests/platform/ui/ui_fixture.h"

namespace kalimba {
namespace {

class UiSpriteAnimationTest : public testing::UiFixture {};

// 16 frames a second at 1/64 s a step: the sheet moves on every fourth step.
TEST_F(UiSpriteAnimationTest, StepsTheSheetAtItsRatePausesAndLoopsOrStops) {
  UiRoot& root = makeRoot();
  for (const bool loop : {true, false}) {
    auto& anim = world().createObject("busy", &root.object()).addComponent<UiSpriteAnimation>();
    // No sprite is added here, so adding the animation must have supplied one.
    auto& sprite = *anim.object().getComponent<UiSprite>();
    sprite.frames = 3;
    anim.framesPerSecond = 16;
    anim.loop = loop;
    std::vector<int> seen;
    const auto run = [&](int steps) {
      for (int i = 0; i < steps; ++i) {
        step();
        seen.push_back(sprite.frame);
      }
    };
    run(8);
    anim.Pause();
    run(4);
    anim.Play();
    run(8);
    // Step 8 is the first to show 2; the four paused steps repeat it, and three more running steps
    // pass before the 12th running step wraps to 0.
    const std::vector<int> looping = {0, 0, 0, 1, 1, 1, 1, 2, 2, 2, 2, 2, 2, 2, 2, 0, 0, 0, 0, 1};
    const std::vector<int> once = {0, 0, 0, 1, 1, 1, 1, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2};
    EXPECT_EQ(seen, loop ? looping : once) << "loop " << loop;
    EXPECT_EQ(anim.isPlaying(), loop);
    world().destroy(anim.object());
    step();
  }
}

} // namespace
} // namespace kalimba
