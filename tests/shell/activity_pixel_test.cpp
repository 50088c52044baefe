/*
 * Checks the busy indicator: Show and Hide switch its sprite at once, fade its panel over the next
 * frames and call back when the fade ends. Whether an indicator is open is one flag for the whole
 * world, while each indicator fades a panel of its own. Time moves only with the step calls, so a
 * callback counted before the next step was made at once, without a fade.
 */
#include <functional>

#include <gtest/gtest.h>

#include "platform/scene/world.h"
#include "platform/tween.h"
#include "platform/ui/ui_panel.h"
#include "platform/ui/ui_sprite_animation.h"
#include "shell/activity_pixel.h"
#include "tests/support/world_fixture.h"

namespace kalimba {
namespace {

// 0.4 s at 1/64 s a frame: the first update is at elapsed 0, the 27th at 26/64 = 0.40625 s.
constexpr int kFadeFrames = 27;

class ActivityPixelTest : public testing::WorldFixture {
protected:
  // An indicator as a scene sets it up: a panel holding the animated sprite, at full alpha and
  // playing until the indicator hides them.
  ActivityPixel& makeIndicator(const char* name = "Busy") {
    ActivityPixel* made = nullptr;
    // The setup runs inside this call, so made is set when it returns. Additive loading keeps an
    // earlier indicator alive when a test makes a second one.
    world().loadScene(
        name,
        [&](Scene&) {
          SceneObject& object = world().createObject(name);
          SceneObject& panelObject = world().createObject("Pixel", &object);
          UiPanel& panel = panelObject.addComponent<UiPanel>();
          UiSpriteAnimation& animation =
              world().createObject("Sprite", &panelObject).addComponent<UiSpriteAnimation>();
          made = &object.addComponent<ActivityPixel>();
          // Both links are set after the component is added, so the indicator cannot hide them
          // while it is being added. They are hidden by the time loadScene returns, as the first
          // test checks without a step.
          made->pixel = &panel;
          made->spriteAnimation = &animation;
        },
        LoadMode::Additive);
    return *made;
  }

  std::size_t runningTweens() {
    // A world without a Tweens state counts as having none running.
    const Tweens* tweens = world().findState<Tweens>();
    return tweens ? tweens->count() : 0;
  }

  int completions = 0;
  std::function<void()> count = [this] { ++completions; };
};

TEST_F(ActivityPixelTest, StartsHiddenThenFadesToSevenTenthsAndBack) {
  ActivityPixel& busy = makeIndicator();
  EXPECT_EQ(busy.pixel->alpha, 0.0f);
  EXPECT_FALSE(busy.spriteAnimation->isPlaying());
  EXPECT_FALSE(ActivityPixel::isOpen(world()));

  busy.Show(count);
  EXPECT_TRUE(ActivityPixel::isOpen(world()));
  EXPECT_TRUE(busy.spriteAnimation->isPlaying());
  // The 26th update is at 25/64 = 0.390625 s, just short of 0.4 s, so the panel is close to 0.7
  // and the callback has not run yet.
  step(kFadeFrames - 1);
  EXPECT_GT(busy.pixel->alpha, 0.6f);
  EXPECT_LT(busy.pixel->alpha, 0.7f);
  EXPECT_EQ(completions, 0);
  step();
  EXPECT_FLOAT_EQ(busy.pixel->alpha, 0.7f);
  EXPECT_EQ(completions, 1);

  busy.Hide(count);
  // The flag and the sprite change with the call itself; only the alpha takes time.
  EXPECT_FALSE(ActivityPixel::isOpen(world()));
  EXPECT_FALSE(busy.spriteAnimation->isPlaying());
  // The hide's first update is at elapsed 0, so the alpha is still where the show left it.
  step();
  EXPECT_FLOAT_EQ(busy.pixel->alpha, 0.7f);
  step(kFadeFrames - 1);
  EXPECT_EQ(busy.pixel->alpha, 0.0f);
  EXPECT_EQ(completions, 2);
}

TEST_F(ActivityPixelTest, HideWhenNotShownOnlyCallsBack) {
  ActivityPixel& busy = makeIndicator();
  busy.Hide(count);
  EXPECT_EQ(completions, 1);
  EXPECT_EQ(runningTweens(), 0u);
  busy.Hide(); // and without a callback
  EXPECT_EQ(runningTweens(), 0u);
}

TEST_F(ActivityPixelTest, ShowTwiceRestartsFromZeroAndOneHideFadesOut) {
  ActivityPixel& busy = makeIndicator();
  busy.Show(count);
  step(kFadeFrames);
  busy.Show(count);
  step(); // the second fade's first update writes after the first's last
  EXPECT_EQ(busy.pixel->alpha, 0.0f);
  step(kFadeFrames - 1);
  EXPECT_FLOAT_EQ(busy.pixel->alpha, 0.7f);
  EXPECT_EQ(completions, 2);

  // isOpen is a flag and not a count, so one Hide is enough for two Shows.
  busy.Hide(count);
  step(kFadeFrames);
  EXPECT_EQ(busy.pixel->alpha, 0.0f);
  EXPECT_EQ(completions, 3);
  busy.Hide(count);
  EXPECT_EQ(completions, 4) << "already hidden: at once";
  EXPECT_EQ(runningTweens(), 0u);
}

TEST_F(ActivityPixelTest, InstanceMakesAnIndicatorThatOnlyCallsBack) {
  ActivityPixel& made = ActivityPixel::Instance(world());
  EXPECT_EQ(made.object().name(), "ActivityPixel");
  EXPECT_EQ(&ActivityPixel::Instance(world()), &made);
  EXPECT_EQ(ActivityPixel::instanceGo(world()), &made.object());

  for (bool open : {false, true}) {
    SCOPED_TRACE(open ? "open" : "not open");
    completions = 0;
    // isOpen hands out a reference, so the test can set the flag without showing anything. The
    // bare indicator has nothing to fade and leaves the flag as it finds it.
    ActivityPixel::isOpen(world()) = open;
    made.Show(count);
    made.Hide(count);
    EXPECT_EQ(completions, 2) << "both at once";
    EXPECT_EQ(ActivityPixel::isOpen(world()), open);
    EXPECT_EQ(runningTweens(), 0u);
  }
}

TEST_F(ActivityPixelTest, TheFirstIndicatorRegistersAndAllShareIsOpen) {
  ActivityPixel& first = makeIndicator("First");
  ActivityPixel& second = makeIndicator("Second");
  EXPECT_EQ(&ActivityPixel::Instance(world()), &first);

  // Shown through one indicator, hidden through another that was never shown.
  first.Show();
  step(kFadeFrames);
  // Hide goes by the shared flag, so the second indicator starts a fade although it was never
  // shown. It fades its own panel, which is why the first one's is still at 0.7 below.
  second.Hide(count);
  EXPECT_FALSE(ActivityPixel::isOpen(world()));
  EXPECT_EQ(completions, 0) << "it fades out";
  step(kFadeFrames);
  EXPECT_EQ(completions, 1);
  first.Hide(count);
  EXPECT_EQ(completions, 2) << "no longer open: at once";
  EXPECT_FLOAT_EQ(first.pixel->alpha, 0.7f);

  // Once the registered one is gone, Instance makes a bare one rather than the other scene's.
  world().destroy(first.object());
  step();
  EXPECT_EQ(ActivityPixel::Instance(world()).object().name(), "ActivityPixel");
}

} // namespace
} // namespace kalimba
