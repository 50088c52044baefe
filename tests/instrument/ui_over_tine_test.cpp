#include <gtest/gtest.h>

#include <vector>

#include "platform/ui/ui_button.h"
#include "platform/ui/ui_root.h"
#include "platform/ui/ui_sprite.h"
#include "tests/instrument/shipped_model.h"

namespace kalimba {
namespace {

struct Clicks : Component {
  int count = 0;
  void onClick() override { ++count; }
};

class UiOverTine : public testing::ShippedModelFixture {};

// A button drawn over a tine of the 17-tine model takes the finger (or the mouse) that lands on
// it; the tine beside it still plays.
TEST_F(UiOverTine, APointerOnAButtonIsNotATineTouch) {
  struct Case {
    bool raycast, multiTouch;
  } cases[] = {{false, true}, {true, true}, {false, false}};
  for (const Case& c : cases) {
    resetWorld();
    loadModel(17, c.raycast);
    controller->MultiTouch = c.multiTouch;
    // 720 units high on a 1280 x 720 screen: units are pixels.
    UiRoot& root = world().createObject("ui").addComponent<UiRoot>();
    const Vector2 covered = onTine(8, 0.6f);
    auto& cover = world().createObject("cover", &root.object()).addComponent<UiSprite>();
    cover.anchorMin = cover.anchorMax = {0, 0};
    cover.offsetMin = covered - Vector2{15, 15};
    cover.offsetMax = covered + Vector2{15, 15};
    cover.updateAnchors();
    cover.object().addComponent<UiButton>();
    auto& clicks = cover.object().addComponent<Clicks>();

    const auto press = [&](Vector2 at) {
      played.clear();
      if (c.multiTouch) {
        tap(at);
      } else {
        input().setPointer(nextFrameNumber(), at, true);
        input().setPointer(nextFrameNumber() + 3, at, false);
      }
      step(20);
    };
    const char* what = c.raycast ? "ray routing" : c.multiTouch ? "touches" : "mouse";
    press(covered);
    EXPECT_TRUE(played.empty()) << what;
    EXPECT_EQ(clicks.count, 1) << what;
    press(onTine(9, 0.6f));
    EXPECT_EQ(played, std::vector<int>{9}) << what;
    EXPECT_EQ(clicks.count, 1) << what;
  }
}

} // namespace
} // namespace kalimba
