#include <gtest/gtest.h>

#include "platform/physics/box_volume.h"
#include "platform/render/camera.h"
#include "platform/ui/ui_button.h"
#include "platform/ui/ui_event_trigger.h"
#include "platform/ui/ui_events.h"
#include "platform/ui/ui_input.h"
#include "platform/ui/ui_label.h"
#include "platform/ui/ui_selection.h"
#include "platform/ui/ui_sprite.h"
#include "tests/platform/ui/ui_fixture.h"

namespace kalimba {
namespace {

using testing::UiProbe;

// Two overlapping buttons on one screen (the later one on top), a label over both, and a field.
// Pixels are 1.5 x units.
class UiEventRouting : public testing::UiFixture {
protected:
  UiEventRouting() {
    root = &makeRoot();
    screen = &panel(root->object(), "screen");
    lower = button("lower", {100, 100, 200, 100});
    upper = button("upper", {200, 100, 200, 100});
    add<UiLabel>(screen->object(), "caption", {100, 100, 300, 100}).text = "over both";
  }
  UiProbe* button(const std::string& name, Rect at) {
    auto& sprite = add<UiSprite>(screen->object(), name, at);
    sprite.object().addComponent<UiButton>();
    return &sprite.object().addComponent<UiProbe>();
  }
  static Vector2 px(float x, float y) { return {x * 1.5f, y * 1.5f}; }
  void clickAt(Vector2 at) {
    input().click(nextFrameNumber(), at);
    step(2);
  }
  SceneObject* selected() { return world().state<UiSelection>().selected(); }

  UiRoot* root = nullptr;
  UiPanel* screen = nullptr;
  UiProbe* lower = nullptr;
  UiProbe* upper = nullptr;
};

TEST_F(UiEventRouting, TopmostShownTargetTakesTheClickAndLabelsLetItThrough) {
  const Vector2 overlap = px(250, 150);
  clickAt(overlap);
  EXPECT_EQ(upper->clicks, 1) << "the later sibling is on top";
  EXPECT_EQ(lower->clicks, 0);
  EXPECT_EQ(selected(), &upper->object());

  upper->object().setActive(false);
  clickAt(overlap);
  EXPECT_EQ(lower->clicks, 1) << "an inactive button takes nothing";
  upper->object().setActive(true);

  // A second screen on top, faded out, covering everything: it must not swallow the click.
  UiRoot& top = makeRoot(1, "modal");
  UiPanel& modal = panel(top.object(), "modal", 0);
  auto& backdrop = add<UiSprite>(modal.object(), "backdrop", {0, 0, 1280, 720});
  backdrop.object().addComponent<UiButton>();
  auto& blocker = backdrop.object().addComponent<UiProbe>();
  clickAt(overlap);
  EXPECT_EQ(upper->clicks, 2) << "a hidden screen swallows nothing";
  modal.alpha = 0.1f;
  clickAt(overlap);
  EXPECT_EQ(blocker.clicks, 1) << "a shown one on a higher root does";
  EXPECT_EQ(upper->clicks, 2);
}

TEST_F(UiEventRouting, ClickNeedsDownAndUpOnTheSameObject) {
  // Mouse: down on the lower button only, up on the upper one.
  input().setPointer(nextFrameNumber(), px(150, 150), true);
  input().setPointer(nextFrameNumber() + 1, px(350, 150), false);
  step(2);
  EXPECT_EQ(lower->pointerDowns, 1);
  EXPECT_EQ(lower->clicks + upper->clicks, 0);
  EXPECT_EQ(upper->pointerDowns, 0);

  // Fingers: one lifts where it landed (a click), one is cancelled there (none), one slides off.
  input().addStroke(nextFrameNumber(), 1, px(150, 150), px(150, 150), 3);
  input().addTouch(nextFrameNumber(), Touch{2, px(350, 150), TouchPhase::Began});
  input().addTouch(nextFrameNumber() + 1, Touch{2, px(350, 150), TouchPhase::Canceled});
  input().addStroke(nextFrameNumber(), 3, px(350, 150), px(600, 600), 3);
  step(3);
  EXPECT_EQ(lower->clicks, 1);
  EXPECT_EQ(upper->pointerDowns, 2);
  EXPECT_EQ(upper->clicks, 0);
}

TEST_F(UiEventRouting, PointerDownElsewhereMovesTheSelectionAndDeselects) {
  auto& trigger = lower->object().addComponent<UiEventTrigger>();
  int deselects = 0, triggerClicks = 0;
  trigger.deselectList.add([&] { ++deselects; });
  trigger.clickList.add([&] { ++triggerClicks; });

  clickAt(px(150, 150));
  EXPECT_EQ(selected(), &lower->object());
  EXPECT_EQ(triggerClicks, 1);
  clickAt(px(150, 150));
  EXPECT_EQ(deselects, 0) << "the selection did not move";
  clickAt(px(1000, 600)); // nothing there
  EXPECT_EQ(deselects, 1);
  EXPECT_EQ(selected(), nullptr);

  trigger.clickList.removeAll();
  clickAt(px(150, 150));
  EXPECT_EQ(triggerClicks, 2) << "the list was emptied";
  EXPECT_EQ(lower->clicks, 3) << "components beside the trigger still get the click";
}

TEST_F(UiEventRouting, PointerMissingTheUiReachesTheBoxVolumeUnderTheMainCamera) {
  // A decoy camera first, then the main one: both at the origin, one looking away.
  world().createObject("decoy").addComponent<Camera>().transform().setLocalEulerAngles({0, 180, 0});
  SceneObject& eye = world().createObject("eye");
  eye.setTag("MainCamera");
  eye.addComponent<Camera>();
  SceneObject& cube = world().createObject("cube");
  cube.transform().setLocalPosition({0, 0, 10});
  cube.addComponent<BoxVolume>();
  auto& tapped = cube.addComponent<UiProbe>();

  const Vector2 centre{960, 540};
  clickAt(centre);
  EXPECT_EQ(tapped.pointerDowns, 1);
  EXPECT_EQ(tapped.clicks, 0) << "scene objects get pointer-down only";
  EXPECT_EQ(selected(), &cube);

  // A button over the cube takes the pointer first.
  add<UiSprite>(screen->object(), "cover", {600, 300, 80, 80}).object().addComponent<UiButton>();
  clickAt(centre);
  EXPECT_EQ(tapped.pointerDowns, 1);
  EXPECT_NE(selected(), &cube);
}

TEST_F(UiEventRouting, TouchesOnTheUiAreMarkedForTheirWholeStroke) {
  input().addStroke(nextFrameNumber(), 1, px(150, 150), px(1000, 600), 3); // starts on a button
  input().addStroke(nextFrameNumber(), 2, px(1000, 600), px(150, 150), 3); // ends on one
  const Input& in = world().state<Input>();
  for (int frame = 0; frame < 3; ++frame) {
    step();
    ASSERT_EQ(in.touchCount(), 2);
    EXPECT_TRUE(in.touch(0).overUi) << "frame " << frame;
    EXPECT_FALSE(in.touch(1).overUi) << "frame " << frame;
  }
  input().setPointer(nextFrameNumber(), px(150, 150), true);
  step();
  EXPECT_TRUE(in.pointerOverUi());
  input().setPointer(nextFrameNumber(), px(1000, 600), true);
  step();
  EXPECT_TRUE(in.pointerOverUi()) << "held since it went down on the UI";
  input().setPointer(nextFrameNumber(), px(1000, 600), false);
  input().setPointer(nextFrameNumber() + 1, px(1000, 600), true);
  step(2);
  EXPECT_FALSE(in.pointerOverUi());
}

// A desktop mouse held down is the pointer and also a touch of its own (so it can strike tines):
// the UI must see one press and one click, and the touch must stay the UI's until it ends, also
// in the frame after the button came up.
TEST_F(UiEventRouting, TheMousesOwnTouchIsOnePressAndOneClick) {
  const Vector2 at = px(150, 150);
  const std::uint64_t f = nextFrameNumber();
  const auto mouseTouch = [&](std::uint64_t frame, TouchPhase phase) {
    Touch t{32, at, phase, 1};
    t.fromPointer = true;
    input().addTouch(frame, t);
  };
  input().setPointer(f, at, true);
  mouseTouch(f, TouchPhase::Began);
  mouseTouch(f + 1, TouchPhase::Stationary);
  input().setPointer(f + 2, at, false);
  mouseTouch(f + 2, TouchPhase::Stationary);
  mouseTouch(f + 3, TouchPhase::Ended);
  const Input& in = world().state<Input>();
  for (int frame = 0; frame < 4; ++frame) {
    step();
    ASSERT_EQ(in.touchCount(), 1) << "frame " << frame;
    EXPECT_TRUE(in.touch(0).overUi) << "frame " << frame;
  }
  EXPECT_EQ(lower->pointerDowns, 1);
  EXPECT_EQ(lower->clicks, 1);

  // Off the UI the same stroke belongs to the scene from its first frame to its last.
  const Vector2 away = px(1000, 600);
  const std::uint64_t g = nextFrameNumber();
  input().setPointer(g, away, true);
  Touch t{32, away, TouchPhase::Began, 1};
  t.fromPointer = true;
  input().addTouch(g, t);
  input().setPointer(g + 1, away, false);
  t.phase = TouchPhase::Ended;
  input().addTouch(g + 1, t);
  for (int frame = 0; frame < 2; ++frame) {
    step();
    ASSERT_EQ(in.touchCount(), 1);
    EXPECT_FALSE(in.touch(0).overUi) << "frame " << frame;
  }
  EXPECT_EQ(lower->clicks, 1);
}

// As a user would: click into a field, type, correct a character, click elsewhere.
TEST_F(UiEventRouting, HeadlessScriptTypesIntoAFieldAndLeavesIt) {
  auto& box = add<UiSprite>(screen->object(), "email", {500, 400, 300, 60});
  auto& text = add<UiLabel>(box.object(), "text", {0, 0, 300, 60});
  auto& field = box.object().addComponent<UiInput>();
  field.label = &text;
  auto& trigger = box.object().addComponent<UiEventTrigger>();
  std::vector<std::string> seen, left;
  field.onChange.add([&] { seen.push_back(field.value()); });
  trigger.deselectList.add([&] { left.push_back(field.value()); });

  const std::uint64_t f = nextFrameNumber();
  input().click(f, px(600, 430));
  input().typeText(f + 2, "jo\xC3\xABx");
  input().typeText(f + 3, "\b");
  input().paste(f + 4, "@mail");
  input().click(f + 5, px(1000, 100));
  input().typeText(f + 7, "lost");
  step(8);

  EXPECT_EQ(field.value(), "jo\xC3\xAB@mail");
  EXPECT_EQ(seen, (std::vector<std::string>{"jo\xC3\xABx", "jo\xC3\xAB", "jo\xC3\xAB@mail"}));
  EXPECT_EQ(left, (std::vector<std::string>{"jo\xC3\xAB@mail"})) << "deselect fired once";
  EXPECT_EQ(selected(), nullptr);
}

} // namespace
} // namespace kalimba
