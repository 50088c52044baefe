/*
 * Checks the panel fades behind the message screens, first on their common base and then on the
 * two kinds of screen. HideShowPanel either calls back at once or starts a tween that writes the
 * panel's alpha with each step; Open and Close need a single step to take effect. Each kind of
 * screen also registers one instance per world. A fade's first update is at elapsed 0, so a fade
 * of n frames needs n + 1 steps.
 */
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/scene/world.h"
#include "platform/tween.h"
#include "platform/ui/ui_panel.h"
#include "shell/no_internet_screen.h"
#include "shell/some_thing_wrong.h"
#include "tests/support/world_fixture.h"

namespace kalimba {
namespace {

// Makes HideShowPanel callable from the tests, which cannot reach it through ScreenBase; it adds
// no behaviour.
class PanelScreen : public ScreenBase {
public:
  using ScreenBase::HideShowPanel;
};

class ScreenFadeTest : public testing::WorldFixture {
protected:
  ScreenFadeTest()
      : panel(world().createObject("Panel").addComponent<UiPanel>()),
        screen(world().createObject("Screen").addComponent<PanelScreen>()) {}

  std::size_t runningTweens() {
    const Tweens* tweens = world().findState<Tweens>();
    return tweens ? tweens->count() : 0;
  }

  // The world owns both components; the fixture only refers to them.
  UiPanel& panel;
  PanelScreen& screen;
  int completions = 0;
  std::function<void()> count = [this] { ++completions; };
};

TEST_F(ScreenFadeTest, FadesFromTheFarEndOverTheTimeThenCallsBack) {
  struct Case {
    const char* name;
    float start;
    bool show;
  };
  // A smooth step from the far end: e(0.5) = 0.5 whichever way it goes.
  const Case cases[] = {{"show from half", 0.5f, true},
                        {"show from hidden", 0.0f, true},
                        {"hide from half", 0.5f, false},
                        {"hide from shown", 1.0f, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    completions = 0;
    panel.alpha = c.start;
    // A show runs from 0 and a hide from 1 whatever the alpha is at the call, so a panel at 0.5
    // jumps to the far end with the first update.
    screen.HideShowPanel(&panel, c.show, 1.0f, count);
    EXPECT_EQ(panel.alpha, c.start) << "changes only with the tween's updates";
    const float from = c.show ? 0.0f : 1.0f;
    const float to = c.show ? 1.0f : 0.0f;
    step(); // the first update, at elapsed 0
    EXPECT_EQ(panel.alpha, from);
    step(32); // elapsed 0.5 s of 1 s
    EXPECT_FLOAT_EQ(panel.alpha, 0.5f);
    EXPECT_EQ(completions, 0);
    // 32 + 31 steps after the first update make 63/64 s, one frame short of the end.
    step(31);
    EXPECT_NE(panel.alpha, to);
    EXPECT_EQ(completions, 0);
    step(); // elapsed 1 s
    EXPECT_EQ(panel.alpha, to);
    EXPECT_EQ(completions, 1);
    // More steps must not call back a second time, and the finished tween must be gone.
    step(3);
    EXPECT_EQ(completions, 1);
    EXPECT_EQ(runningTweens(), 0u);
  }
}

TEST_F(ScreenFadeTest, APanelAtItsTargetOrNoPanelOnlyCallsBack) {
  struct Case {
    const char* name;
    float start;
    bool show;
    bool withPanel;
  };
  // An alpha of 1 - 1e-7 counts as shown: the comparison with the target has a small tolerance.
  // The panel keeps that alpha and is not set to exactly 1.
  const Case cases[] = {{"show shown", 1.0f, true, true},
                        {"show all but shown", 1.0f - 1e-7f, true, true},
                        {"hide hidden", 0.0f, false, true},
                        {"show without a panel", 0.0f, true, false},
                        {"hide without a panel", 1.0f, false, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    completions = 0;
    panel.alpha = c.start;
    screen.HideShowPanel(c.withPanel ? &panel : nullptr, c.show, 1.0f, count);
    EXPECT_EQ(completions, 1) << "at once";
    EXPECT_EQ(runningTweens(), 0u);
    step(2);
    EXPECT_EQ(panel.alpha, c.start);
    EXPECT_EQ(completions, 1);
  }
  // Nothing to call back is fine too.
  screen.HideShowPanel(&panel, true, 0.0f);
  step();
  EXPECT_EQ(panel.alpha, 1.0f);
}

TEST_F(ScreenFadeTest, OverlappingFadesAreNotCancelledAndTheLastToFinishWins) {
  struct Case {
    const char* name;
    float showSeconds, hideSeconds;
    float end;
  };
  // The hide starts two frames after the show.
  const Case cases[] = {{"the hide ends last", 0.25f, 0.5f, 0.0f},
                        {"the show ends last", 1.0f, 0.25f, 1.0f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    completions = 0;
    panel.alpha = 0;
    screen.HideShowPanel(&panel, true, c.showSeconds, count);
    step(2);
    screen.HideShowPanel(&panel, false, c.hideSeconds, count);
    // The show writes its value for 2/64 s, then the hide overwrites it with its own starting
    // value, 1.
    step(); // both write; the newer writes last
    EXPECT_EQ(panel.alpha, 1.0f);
    // One second outlasts both fades. In the first case the show ends with its 17th update and the
    // hide with its 33rd, so 0 is written last. In the second the hide ends with its 17th, and the
    // show goes on writing until it reaches 1.
    stepSeconds(1.0);
    EXPECT_EQ(completions, 2);
    EXPECT_EQ(panel.alpha, c.end);
  }
}

// The typed tests below run once for each kind of screen. This base depends on the template
// argument, so they reach its members through this->.
template <class Screen> class MessageScreenTest : public testing::WorldFixture {
protected:
  Screen& makeScreen(const std::string& name, float alpha) {
    SceneObject& object = world().createObject(name);
    SceneObject& panelObject = world().createObject(name + " panel", &object);
    UiPanel& panel = panelObject.addComponent<UiPanel>();
    panel.alpha = alpha;
    Screen& screen = object.addComponent<Screen>();
    screen.mainPanel = &panel;
    return screen;
  }
};

using MessageScreens = ::testing::Types<NoInternetScreen, SomeThingWrong>;
TYPED_TEST_SUITE(MessageScreenTest, MessageScreens);

TYPED_TEST(MessageScreenTest, OpensAndClosesAtOnceAndOnlyWhenNeeded) {
  TypeParam& screen = this->makeScreen("Screen", 0);
  screen.Open();
  // The alpha changes only with a tween's update, even for a fade that is over at once, hence the
  // step.
  this->step();
  EXPECT_EQ(screen.mainPanel->alpha, 1.0f);
  const Tweens& tweens = this->world().template state<Tweens>();
  screen.Open();
  // Counted before another step, while a fade that had just been started would still be there.
  EXPECT_EQ(tweens.count(), 0u) << "opening a shown screen starts no fade";
  screen.Close();
  this->step();
  EXPECT_EQ(screen.mainPanel->alpha, 0.0f);
  screen.Close();
  EXPECT_EQ(tweens.count(), 0u) << "closing a hidden screen starts no fade";

  // Through the base, as a button or a flow calls it.
  ScreenBase& base = screen;
  base.Open();
  this->step();
  EXPECT_EQ(screen.mainPanel->alpha, 1.0f);
}

TYPED_TEST(MessageScreenTest, TheFirstScreenOfAWorldRegistersUntilItIsDestroyed) {
  World& world = this->world();
  EXPECT_EQ(TypeParam::Instance(world), nullptr) << "never made on demand";
  // Asked twice, since the first lookup must not have made a screen either.
  EXPECT_EQ(TypeParam::Instance(world), nullptr);

  TypeParam& first = this->makeScreen("First", 0);
  TypeParam& second = this->makeScreen("Second", 0);
  EXPECT_EQ(TypeParam::Instance(world), &first);
  EXPECT_EQ(TypeParam::instanceGo(world), &first.object());
  (void)second;

  // The next scene's first screen takes over once the old one is gone.
  world.loadScene("next", [this](Scene&) { this->makeScreen("Next", 0); });
  this->step();
  // First and Second went with the scene change and so did the registration, which left the place
  // free for the new screen.
  TypeParam* next = TypeParam::Instance(world);
  ASSERT_NE(next, nullptr);
  EXPECT_EQ(next->object().name(), "Next");
  EXPECT_EQ(TypeParam::instanceGo(world), &next->object());
}

// The two kinds share a base but not the place where they register, so making one neither fills
// nor replaces the other's.
TEST(MessageScreens, EachKindHasItsOwnInstance) {
  World world;
  NoInternetScreen& noInternet = world.createObject("A").addComponent<NoInternetScreen>();
  EXPECT_EQ(NoInternetScreen::Instance(world), &noInternet);
  EXPECT_EQ(SomeThingWrong::Instance(world), nullptr);
  SomeThingWrong& wrong = world.createObject("B").addComponent<SomeThingWrong>();
  EXPECT_EQ(SomeThingWrong::Instance(world), &wrong);
  EXPECT_EQ(NoInternetScreen::Instance(world), &noInternet);
}

} // namespace
} // namespace kalimba
