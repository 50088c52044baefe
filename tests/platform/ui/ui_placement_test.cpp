#include <gtest/gtest.h>

#include "platform/ui/ui_placement.h"
#include "tests/platform/ui/ui_fixture.h"

namespace kalimba {
namespace {

using testing::expectRect;

// A 200 x 50 box at the top left of a 720-unit root; at the top right up to 3:2; along the
// bottom, stretched, on square and upright screens. Its child fills it less 5 units each side.
class UiPlacementTest : public testing::UiFixture {
protected:
  UiPlacementTest() {
    root = &makeRoot();
    SceneObject& o = world().createObject("box", &root->object());
    box = &o.addComponent<UiPanel>();
    box->anchorMin = box->anchorMax = {0, 1};
    box->offsetMin = {10, -60};
    box->offsetMax = {210, -10};
    // Added narrowest first: the order on the object must not matter.
    addPlacement(o, 1.0f, {0, 0}, {1, 0}, {10, 10}, {-10, 60});
    addPlacement(o, 1.5f, {1, 1}, {1, 1}, {-210, -60}, {-10, -10});
    inner = &world().createObject("inner", &o).addComponent<UiPanel>();
    inner->offsetMin = {5, 5};
    inner->offsetMax = {-5, -5};
    root->recompute(true);
  }
  static void addPlacement(SceneObject& o, float below, Vector2 aMin, Vector2 aMax, Vector2 oMin,
                           Vector2 oMax) {
    auto& p = o.addComponent<UiPlacement>();
    p.aspectBelow = below;
    p.anchorMin = aMin;
    p.anchorMax = aMax;
    p.offsetMin = oMin;
    p.offsetMax = oMax;
  }
  UiRoot* root;
  UiPanel* box;
  UiPanel* inner;
};

TEST_F(UiPlacementTest, TheNarrowestPlacementThatFitsTheShapeWins) {
  struct Case {
    const char* what;
    int width, height;
    Rect box; // UI units: the root is 720 high and as wide as the screen's shape
  };
  const Case cases[] = {
      {"16:9 keeps its own", 1920, 1080, {10, 660, 200, 50}},
      {"3:2 exactly is landscape", 1080, 720, {870, 660, 200, 50}},
      {"4:3 landscape", 1024, 768, {750, 660, 200, 50}},
      {"square is portrait", 1000, 1000, {10, 10, 700, 50}},
      {"upright phone", 720, 1280, {10, 10, 385, 50}},
  };
  for (const Case& c : cases) {
    world().state<Screen>() = Screen{c.width, c.height};
    root->recompute();
    expectRect(box->rect(), c.box, c.what);
    const Rect& b = c.box;
    expectRect(inner->rect(), {b.x + 5, b.y + 5, b.width - 10, b.height - 10}, c.what);
  }
}

TEST_F(UiPlacementTest, ARotationMovesTheBoxWithinThreeFrames) {
  step();
  expectRect(box->rect(), {10, 660, 200, 50}, "before");
  world().state<Screen>() = Screen{720, 1280};
  step(3);
  expectRect(box->rect(), {10, 10, 385, 50}, "upright");
  world().state<Screen>() = Screen{1920, 1080};
  step(3);
  expectRect(box->rect(), {10, 660, 200, 50}, "back to landscape");
}

TEST_F(UiPlacementTest, ADisabledPlacementIsPassedOver) {
  world().state<Screen>() = Screen{720, 1280};
  box->object().getComponent<UiPlacement>()->setEnabled(false);
  root->recompute(true);
  // The portrait one is off; the landscape one still covers this shape.
  expectRect(box->rect(), {195, 660, 200, 50}, "upright, landscape placement");
}

} // namespace
} // namespace kalimba
