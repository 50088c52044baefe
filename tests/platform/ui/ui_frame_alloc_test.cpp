// Counts allocations (tests/support/alloc/counting_new.cpp): lives in its own binary.
#include <gtest/gtest.h>

#include "platform/tween.h"
#include "platform/ui/ui_button.h"
#include "platform/ui/ui_draw_list.h"
#include "platform/ui/ui_label.h"
#include "platform/ui/ui_sprite.h"
#include "tests/platform/ui/ui_fixture.h"
#include "tests/support/allocation_count.h"

namespace kalimba {
namespace {

class UiFrameAllocations : public testing::UiFixture {};

// Clicks, touches, a running fade and the draw list every frame: none of it allocates once warm.
TEST_F(UiFrameAllocations, RoutingAndDrawingAllocateNothingOnceWarm) {
  UiRoot& root = makeRoot();
  UiPanel& screen = panel(root.object(), "screen");
  auto& button = add<UiSprite>(screen.object(), "button", {100, 100, 200, 100});
  button.object().addComponent<UiButton>();
  auto& clicks = button.object().addComponent<testing::UiProbe>();
  add<UiLabel>(button.object(), "caption", {0, 0, 200, 100}).text = "Play";
  Tweens::Value(screen.object(), 0, 1, 1000, [&](float v) { screen.alpha = 0.5f + v / 2; });

  // Everything queued up front: queuing may allocate, reading may not.
  constexpr int kFrames = 64;
  const std::uint64_t first = nextFrameNumber();
  for (int i = 0; i < kFrames; i += 4) {
    const auto f = first + static_cast<std::uint64_t>(i);
    input().click(f, {225, 225});
    input().addStroke(f + 1, 1, {225, 225}, {900, 900}, 3);
  }
  UiDrawList list;
  step(kFrames / 2);
  buildUiDrawList(world(), list);

  const long before = testing::allocationCount();
  for (int i = 0; i < kFrames / 2; ++i) {
    step();
    buildUiDrawList(world(), list);
  }
  EXPECT_EQ(testing::allocationCount(), before);
  EXPECT_EQ(clicks.clicks, kFrames / 4);
  EXPECT_EQ(list.texts.size(), 1u);
}

} // namespace
} // namespace kalimba
