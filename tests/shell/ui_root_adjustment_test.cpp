#include <climits>
#include <optional>

#include <gtest/gtest.h>

#include "platform/input/screen.h"
#include "platform/ui/ui_root.h"
#include "shell/ui_root_adjustment.h"
#include "tests/support/world_fixture.h"

namespace kalimba {
namespace {

TEST(UIRootAdjustment, ManualHeightFollowsTheShorterSide) {
  struct Case {
    int width, height, target;
    std::optional<int> expected;
  };
  const Case cases[] = {
      {1080, 2340, 720, 1560}, // 2340 / 1080 x 720
      {1080, 1920, 720, 1280},
      {1000, 1000, 720, 720}, // square: the portrait rule with a ratio of 1
      {2340, 1080, 720, 720}, // landscape
      {1081, 1080, 333, 333},
      // Single precision: in double these are exact halves (733.5, 796.5) that go to the even
      // neighbour the other way.
      {320, 326, 720, 733}, // 733.49994f
      {320, 354, 720, 797}, // 796.50006f
      // Halves to the even neighbour.
      {2, 5, 1, 2},
      {2, 7, 1, 4},
      {2, 3, 1, 2},
      // No screen to fit: the height stays.
      {0, 1080, 720, std::nullopt},
      {1080, 0, 720, std::nullopt},
      {-5, 100, 720, std::nullopt},
      // Beyond int: stops at its end.
      {1, 3, INT_MAX, INT_MAX},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.width << " x " << c.height << " for " << c.target);
    EXPECT_EQ(UIRootAdjustment::ManualHeight(c.width, c.height, c.target), c.expected);
  }
}

class UIRootAdjustmentTest : public testing::WorldFixture {};

TEST_F(UIRootAdjustmentTest, SetsTheRootsHeightAtCreationAndEveryFrame) {
  Screen& screen = world().state<Screen>();
  screen = {1080, 2340};
  SceneObject& object = world().createObject("UI");
  UiRoot& root = object.addComponent<UiRoot>();
  UIRootAdjustment& adjustment = object.addComponent<UIRootAdjustment>();
  EXPECT_EQ(root.manualHeight, 1560);
  EXPECT_FLOAT_EQ(root.scale(), 1.5f) << "scaled by it before the first frame";

  screen = {2340, 1080};
  step();
  EXPECT_EQ(root.manualHeight, 720);
  adjustment.targetHeight = 500;
  step();
  EXPECT_EQ(root.manualHeight, 500);

  screen = {0, 0};
  step();
  EXPECT_EQ(root.manualHeight, 500) << "no screen: unchanged";
}

TEST_F(UIRootAdjustmentTest, WithoutARootOnItsObjectItDoesNothing) {
  world().state<Screen>() = {1080, 2340};
  SceneObject& object = world().createObject("UI");
  UiRoot& elsewhere = world().createObject("Other").addComponent<UiRoot>();
  object.addComponent<UIRootAdjustment>();
  step(3);
  EXPECT_EQ(elsewhere.manualHeight, 720);
}

} // namespace
} // namespace kalimba
