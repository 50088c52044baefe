/*
 * Places rectangles under a UiRoot, then changes the screen, the root's height, alphas or offsets
 * and checks which rectangles follow and when. A rectangle is laid out from its parent's by
 * anchors and offsets in UI units, and the root's scale turns units into pixels. New offsets take
 * effect only once updateAnchors or a refresh runs, so the tests set them first and lay out
 * parents before children. Tests that loop over cases reset the world each time and must then set
 * the screen again.
 */
#include <gtest/gtest.h>

#include "platform/ui/ui_sprite.h"
#include "tests/platform/ui/ui_fixture.h"

namespace kalimba {
namespace {

class UiLayout : public testing::UiFixture {};

using testing::expectRect;

TEST_F(UiLayout, RightTopAnchorStaysInTheCornerWhenTheScreenTurns) {
  UiRoot& root = makeRoot();
  // 100 x 50 units in the top right corner, a 20 x 20 dot in its middle.
  auto& badge = world().createObject("badge", &root.object()).addComponent<UiSprite>();
  badge.anchorMin = badge.anchorMax = {1, 1};
  // Offsets count from the anchor, here the parent's top right corner, so they are negative going
  // left and down. On 1280 x 720 units the badge starts at 1280 - 100 = 1180 and 720 - 50 = 670.
  badge.offsetMin = {-100, -50};
  badge.offsetMax = {0, 0};
  badge.updateAnchors();
  auto& dot = world().createObject("dot", &badge.object()).addComponent<UiSprite>();
  dot.anchorMin = dot.anchorMax = {0.5f, 0.5f};
  dot.offsetMin = {-10, -10};
  dot.offsetMax = {10, 10};
  dot.updateAnchors();

  EXPECT_FLOAT_EQ(root.scale(), 1.5f);
  expectRect(badge.rect(), {1180, 670, 100, 50}, "landscape, units");
  expectRect(badge.screenRect(), {1770, 1005, 150, 75}, "landscape, pixels");
  // The badge's middle is at (1230, 695) units, so the dot starts at (1220, 685), times 1.5 in
  // pixels.
  expectRect(dot.screenRect(), {1830, 1027.5f, 30, 30}, "landscape, the dot");

  // Portrait: 1920 / 720 pixels per unit, 405 units across.
  world().state<Screen>() = Screen{1080, 1920};
  step(3); // the root measures on frame 3
  const float s = 1920.0f / 720.0f;
  EXPECT_FLOAT_EQ(root.scale(), s);
  expectRect(badge.rect(), {305, 670, 100, 50}, "portrait, units");
  expectRect(badge.screenRect(), {1080 - 100 * s, 1920 - 50 * s, 100 * s, 50 * s},
             "portrait, pixels");
  // The dot's left edge is 50 + 10 units from the right of the screen and its bottom edge 25 + 10
  // from the top.
  expectRect(dot.screenRect(), {1080 - 60 * s, 1920 - 35 * s, 20 * s, 20 * s}, "portrait, dot");
}

TEST_F(UiLayout, RootMeasuresOnlyOnEveryThirdFrameWhileSkipping) {
  for (const bool skip : {true, false}) {
    // A fresh world restarts the frame count, which keeps `frame` below in step with it.
    resetWorld();
    world().state<Screen>() = Screen{1920, 1080};
    UiRoot& root = makeRoot();
    root.skipFrames = skip;
    for (std::uint64_t frame = 1; frame <= 7; ++frame) {
      // A different height on each frame makes the scale tell when it was measured. While
      // skipping, frame 4 asks for 640 but still has the scale for 630 from frame 3.
      root.manualHeight = 600 + 10 * static_cast<int>(frame);
      step();
      const bool measured = root.scale() == 1080.0f / static_cast<float>(root.manualHeight);
      EXPECT_EQ(measured, !skip || frame % 3 == 0) << "frame " << frame << " skip " << skip;
    }
  }
}

TEST_F(UiLayout, PanelAlphaMultipliesDownTheHierarchyOtherAlphasDoNot) {
  UiRoot& root = makeRoot();
  UiPanel& screen = panel(root.object(), "screen", 0.5f);
  UiPanel& inner = panel(screen.object(), "inner", 0.5f);
  auto& card = add<UiSprite>(inner.object(), "card", {0, 0, 100, 100});
  card.alpha = 0.8f;
  auto& icon = add<UiSprite>(card.object(), "icon", {0, 0, 10, 10});
  EXPECT_FLOAT_EQ(inner.effectiveAlpha(), 0.25f);
  EXPECT_FLOAT_EQ(card.effectiveAlpha(), 0.2f);
  // Only the two panels count, 0.5 x 0.5; the card's 0.8 does not pass to its child.
  EXPECT_FLOAT_EQ(icon.effectiveAlpha(), 0.25f) << "a sprite's alpha is its own";
  EXPECT_TRUE(icon.isShown());

  screen.alpha = 0;
  EXPECT_FALSE(icon.isShown()) << "a hidden screen hides everything on it";
  // Shown again, so that the inactive panel alone can be what hides the card.
  screen.alpha = 1;
  inner.object().setActive(false);
  EXPECT_FALSE(card.isShown());
}

// The refresh of a rectangle at alpha 0 does nothing unless forced; refreshing a rectangle first
// refreshes its anchor parent, under the same rule.
TEST_F(UiLayout, RefreshIsGatedByAlphaUnlessForcedAndReachesTheAnchorParent) {
  // The child's own alpha is tested first: at 0 and unforced it stops before reaching the parent,
  // even one at alpha 1. With the alphas the other way round the parent is skipped and the child
  // still runs.
  struct Case {
    float parentAlpha, childAlpha;
    bool force;
    bool parentRuns, childRuns;
  } cases[] = {
      {1, 1, false, true, true},   {1, 0, false, false, false}, {0, 1, false, false, true},
      {0, 0, false, false, false}, {0, 0, true, true, true},
  };
  for (const Case& c : cases) {
    resetWorld();
    world().state<Screen>() = Screen{1920, 1080};
    UiRoot& root = makeRoot();
    auto& parent = add<UiSprite>(root.object(), "parent", {100, 100, 200, 200});
    auto& child = world().createObject("child", &parent.object()).addComponent<UiSprite>();
    child.offsetMin = {10, 10}; // 10 units inside the parent on every side
    child.offsetMax = {-10, -10};
    child.updateAnchors();
    parent.alpha = c.parentAlpha;
    child.alpha = c.childAlpha;
    UiRect::forceUpdate(world()) = c.force;
    step(); // a new frame: nothing has updated its anchors in it yet

    parent.offsetMin.x += 50; // moved from code, not yet laid out
    parent.offsetMax.x += 50;
    child.Refresh();
    const std::string what = "parent alpha " + std::to_string(c.parentAlpha) + ", child alpha " +
                             std::to_string(c.childAlpha) + (c.force ? ", forced" : "");
    const std::uint64_t frame = world().time().frameCount;
    EXPECT_EQ(parent.rect().x, c.parentRuns ? 150 : 100) << what;
    EXPECT_EQ(parent.anchoredFrame() == frame, c.parentRuns) << what;
    // The frame stamp is needed besides the position: when only the child runs, it is laid out
    // against the parent's old rectangle and stays at 110, as if it had not run. When both run,
    // the parent goes from 100 to 150 and the child to 160.
    EXPECT_EQ(child.anchoredFrame() == frame, c.childRuns) << what;
    // The child follows the parent's rectangle as it stands.
    EXPECT_EQ(child.rect().x, c.childRuns && c.parentRuns ? 160 : 110) << what;
  }
}

} // namespace
} // namespace kalimba
