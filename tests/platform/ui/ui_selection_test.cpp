/*
 * Checks which object is selected in a world and how its tag is read. The selection is world state
 * that points to an object, so it must follow that object's life as well as direct calls.
 */
#include <gtest/gtest.h>

#include "platform/ui/ui_selection.h"
#include "tests/support/world_fixture.h"

namespace kalimba {
namespace {

class UiSelectionTest : public testing::WorldFixture {};

TEST_F(UiSelectionTest, SelectionReadsItsTagAndGoesWithItsObject) {
  UiSelection& ui = world().state<UiSelection>();
  EXPECT_EQ(ui.selected(), nullptr);
  EXPECT_FALSE(ui.selectedHasTag("ignore"));

  SceneObject& panel = world().createObject("panel");
  panel.setTag("ignore");
  SceneObject& button = world().createObject("button");
  ui.select(&button);
  EXPECT_EQ(ui.selected(), &button);
  EXPECT_FALSE(ui.selectedHasTag("ignore")) << "an untagged selection";
  ui.select(&panel);
  EXPECT_TRUE(ui.selectedHasTag("ignore"));

  // The destroyed panel is still the selected object here; nothing clears it by hand before the
  // step.
  world().destroy(panel);
  step();
  EXPECT_EQ(ui.selected(), nullptr) << "a destroyed selection counts as none";
  EXPECT_FALSE(ui.selectedHasTag("ignore"));
  ui.select(&button);
  ui.clear();
  EXPECT_EQ(ui.selected(), nullptr);
}

} // namespace
} // namespace kalimba
