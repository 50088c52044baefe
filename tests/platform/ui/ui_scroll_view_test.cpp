#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "platform/ui/ui_button.h"
#include "platform/ui/ui_draw_list.h"
#include "platform/ui/ui_events.h"
#include "platform/ui/ui_scroll_view.h"
#include "platform/ui/ui_selection.h"
#include "platform/ui/ui_sprite.h"
#include "tests/platform/ui/ui_fixture.h"

namespace kalimba {
namespace {

using testing::UiProbe;

// Twelve rows of buttons in a view 224 units high: five rows of 40 with 6 between fit. Beside it
// a button of its own. Pixels are 1.5 x units.
class UiScrollViewTest : public testing::UiFixture {
protected:
  UiScrollViewTest() {
    root = &makeRoot();
    events = &UiEvents::install(world());
    view = &add<UiScrollView>(root->object(), "list", {100, 100, 400, 224});
    for (int k = 0; k < 12; ++k) {
      auto& sprite = add<UiSprite>(view->object(), "row" + std::to_string(k), {});
      sprite.object().addComponent<UiButton>();
      rows.push_back(&sprite.object().addComponent<UiProbe>());
    }
    auto& other = add<UiSprite>(root->object(), "other", {600, 100, 200, 50});
    other.object().addComponent<UiButton>();
    step();
  }
  // Row k's middle on the screen as the view last laid it out.
  Vector2 middleOf(int k) {
    const Rect r = rows[static_cast<std::size_t>(k)]->object().getComponent<UiSprite>()->rect();
    return {(r.x + r.width / 2) * 1.5f, (r.y + r.height / 2) * 1.5f};
  }
  // Quads drawn for the object named `name`: its sprite, and a frame of four more while it has
  // the focus.
  int quadsOf(const std::string& name) {
    UiDrawList list;
    buildUiDrawList(world(), list);
    int n = 0;
    for (const UiDrawQuad& q : list.quads)
      n += q.owner->name() == name ? 1 : 0;
    return n;
  }
  std::set<std::string> drawn() {
    UiDrawList list;
    buildUiDrawList(world(), list);
    std::set<std::string> names;
    for (const UiDrawQuad& q : list.quads)
      names.insert(q.owner->name());
    return names;
  }
  void press(Key key) {
    keyNextFrame(key, true);
    step();
    keyNextFrame(key, false);
    step();
  }
  std::string focused() {
    const SceneObject* o = world().state<UiSelection>().selected();
    return o ? o->name() : "nothing";
  }

  UiRoot* root = nullptr;
  UiEvents* events = nullptr;
  UiScrollView* view = nullptr;
  std::vector<UiProbe*> rows;
};

TEST_F(UiScrollViewTest, ShowsTheWholeRowsThatFitAndNothingOfTheOthers) {
  EXPECT_EQ(view->rowCount(), 12);
  EXPECT_EQ(view->shownRows(), 5);
  testing::expectRect(rows[0]->object().getComponent<UiSprite>()->rect(), {100, 284, 400, 40},
                      "the first row at the top");
  testing::expectRect(rows[4]->object().getComponent<UiSprite>()->rect(), {100, 100, 400, 40},
                      "the fifth at the bottom");
  EXPECT_EQ(drawn(), (std::set<std::string>{"row0", "row1", "row2", "row3", "row4", "other"}));
  // Row 5 lies below the view: a press there reaches nothing.
  EXPECT_EQ(events->hitTest(middleOf(5)), nullptr);
  EXPECT_NE(events->hitTest(middleOf(4)), nullptr);

  // An inactive row takes no place: the rows after it move up.
  rows[1]->object().setActive(false);
  step();
  EXPECT_EQ(view->rowCount(), 11);
  EXPECT_EQ(drawn(), (std::set<std::string>{"row0", "row2", "row3", "row4", "row5", "other"}));
}

TEST_F(UiScrollViewTest, TheWheelOverTheListScrollsItByRowsWithinItsEnds) {
  struct Case {
    const char* what;
    float notches;
    bool overList;
    int first;
  };
  const Case cases[] = {
      {"two notches towards the user", -2, true, 2},
      {"over another button: nothing", -2, false, 2},
      {"half a notch waits for the rest", -0.5f, true, 2},
      {"and the other half scrolls", -0.5f, true, 3},
      {"past the start stops at it", 10, true, 0},
      {"past the end shows the last five", -40, true, 7},
  };
  for (const Case& c : cases) {
    pointerNextFrame(c.overList ? Vector2{300 * 1.5f, 200 * 1.5f} : Vector2{700 * 1.5f, 125 * 1.5f},
                     false);
    input().turnWheel(nextFrameNumber(), c.notches);
    step();
    EXPECT_EQ(view->first(), c.first) << c.what;
  }
  EXPECT_EQ(drawn(), (std::set<std::string>{"row7", "row8", "row9", "row10", "row11", "other"}));
}

TEST_F(UiScrollViewTest, ADragMovesTheRowsWithThePointerOrAFingerAndClicksNothing) {
  // Up the screen by two rows' pitch (46 units, 69 pixels each) from row 3.
  const Vector2 from = middleOf(3);
  pointerNextFrame(from, true);
  step();
  for (int i = 1; i <= 4; ++i) {
    pointerNextFrame({from.x, from.y + 34.5f * static_cast<float>(i)}, true);
    step();
  }
  pointerNextFrame({from.x, from.y + 138}, false);
  step(2);
  EXPECT_EQ(view->first(), 2);
  for (const UiProbe* row : rows)
    EXPECT_EQ(row->clicks, 0) << row->object().name();

  // A press that stays put is a click on its row.
  input().click(nextFrameNumber(), middleOf(3));
  step(2);
  EXPECT_EQ(view->first(), 2);
  EXPECT_EQ(rows[3]->clicks, 1);

  // A finger's stroke drags it the same way.
  const Vector2 at = middleOf(4);
  input().addStroke(nextFrameNumber(), 0, at, {at.x, at.y + 138}, 5);
  step(6);
  EXPECT_EQ(view->first(), 4);
  EXPECT_EQ(rows[4]->clicks, 0);
}

TEST_F(UiScrollViewTest, KeysMoveAFramedFocusThroughTheRowsAndKeepItInView) {
  struct Case {
    Key key;
    const char* focus;
    int first;
  };
  const Case cases[] = {
      {Key::DownArrow, "row0", 0}, // from nothing: the first row shown
      {Key::DownArrow, "row1", 0}, {Key::End, "row11", 7},     {Key::UpArrow, "row10", 7},
      {Key::PageUp, "row5", 5},    {Key::Home, "row0", 0},     {Key::PageDown, "row5", 1},
      {Key::UpArrow, "row4", 1},   {Key::PageDown, "row9", 5},
  };
  EXPECT_EQ(quadsOf("row0"), 1);
  for (const Case& c : cases) {
    press(c.key);
    EXPECT_EQ(focused(), c.focus);
    EXPECT_EQ(view->first(), c.first) << c.focus;
    EXPECT_EQ(quadsOf(c.focus), 5) << c.focus << " framed";
  }
  // With the focus on something else the keys are not the list's.
  world().state<UiSelection>().change(world().find("ui/other"));
  press(Key::Home);
  EXPECT_EQ(focused(), "other");
  EXPECT_EQ(view->first(), 5);
  EXPECT_EQ(quadsOf("other"), 1) << "only a list's row is framed";
}

} // namespace
} // namespace kalimba
