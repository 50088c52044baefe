/*
 * Checks which listed rects a RectRefresher refreshes as frames are stepped, and how the world's
 * instance and its ForceUpdate switch change as refreshers come and go. CountingRect turns
 * onRefresh into a counter, so a test steps the world and then compares counts. Each case starts
 * with resetWorld, because the instance and the switch belong to a world and would carry over from
 * the case before.
 */
#include <vector>

#include <gtest/gtest.h>

#include "platform/ui/ui_rect.h"
#include "shell/rect_refresher.h"
#include "tests/support/world_fixture.h"

namespace kalimba {
namespace {

class CountingRect : public UiRect {
public:
  int refreshes = 0;

protected:
  void onRefresh() override { ++refreshes; }
};

class RectRefresherTest : public testing::WorldFixture {
protected:
  RectRefresher& makeRefresher(bool optimized) {
    SceneObject& object = world().createObject("Refresher");
    // Inactive while the field is set, so activation finds the final OptimizedUpdate and
    // ForceUpdate starts as its opposite.
    object.setActive(false);
    auto& refresher = object.addComponent<RectRefresher>();
    refresher.OptimizedUpdate = optimized;
    object.setActive(true);
    return refresher;
  }
  CountingRect& makeRect(float alpha) {
    auto& rect = world().createObject("Rect").addComponent<CountingRect>();
    rect.alpha = alpha;
    return rect;
  }
};

TEST_F(RectRefresherTest, RefreshesItsRectsAndInvisibleOnesOnlyWhenNotOptimized) {
  struct Case {
    bool optimized;
    int hiddenRefreshes;
  };
  for (const Case c : {Case{true, 0}, Case{false, 2}}) {
    SCOPED_TRACE(c.optimized ? "optimized" : "not optimized");
    resetWorld();
    RectRefresher& refresher = makeRefresher(c.optimized);
    EXPECT_EQ(RectRefresher::ForceUpdate(world()), !c.optimized);
    EXPECT_TRUE(refresher.Rects().empty());

    CountingRect& shown = makeRect(1);
    CountingRect& hidden = makeRect(0);
    CountingRect& negative = makeRect(-0.5f);
    CountingRect& unlisted = makeRect(1);
    CountingRect& gone = makeRect(1);
    // The rect destroyed next sits before the last one, so when not optimized the count of
    // negative also shows that a dead entry does not end the pass.
    refresher.Rects({&shown, &hidden, &gone, &negative});
    world().destroy(gone.object());
    step(2);
    EXPECT_EQ(shown.refreshes, 2);
    EXPECT_EQ(hidden.refreshes, c.hiddenRefreshes);
    EXPECT_EQ(negative.refreshes, c.hiddenRefreshes);
    EXPECT_EQ(unlisted.refreshes, 0);
  }
}

TEST_F(RectRefresherTest, TheLatestRefresherIsTheInstanceAndSetsTheSwitch) {
  EXPECT_EQ(RectRefresher::Instance(world()), nullptr);
  EXPECT_FALSE(RectRefresher::ForceUpdate(world()));
  struct Case {
    bool first, second;
  };
  // The switch follows the newest refresher alone: {true, false} gives ForceUpdate false, then
  // true; {false, true} gives true, then false.
  for (const Case c : {Case{true, false}, Case{false, true}, Case{false, false}}) {
    SCOPED_TRACE(::testing::Message() << c.first << " then " << c.second);
    resetWorld();
    RectRefresher& first = makeRefresher(c.first);
    EXPECT_EQ(RectRefresher::Instance(world()), &first);
    EXPECT_EQ(RectRefresher::ForceUpdate(world()), !c.first);
    RectRefresher& second = makeRefresher(c.second);
    EXPECT_EQ(RectRefresher::Instance(world()), &second);
    EXPECT_EQ(RectRefresher::ForceUpdate(world()), !c.second);
    world().destroy(second.object());
    step();
    EXPECT_EQ(RectRefresher::Instance(world()), nullptr) << "not handed back to the first";
  }
}

} // namespace
} // namespace kalimba
