/*
 * Builds small UI trees and checks the draw list made from them: what is in it, in which order,
 * and with what colour, pixel rectangle and text size. The order and visibility tests compare
 * names returned by the fixture's helper, which also leaves the built list in a member, so a test
 * can look at the quads and texts behind those names. That list is a snapshot: later changes to
 * the world show only after another build.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/ui/ui_draw_list.h"
#include "platform/ui/ui_label.h"
#include "platform/ui/ui_sprite.h"
#include "tests/platform/ui/ui_fixture.h"

namespace kalimba {
namespace {

class UiDrawing : public testing::UiFixture {
protected:
  // What was drawn, in order: a sprite by its image, a text by its bytes.
  std::vector<std::string> drawn() {
    // An order entry holds just a kind and an index. The index points into the quads or the texts
    // depending on the kind, so it must not be read without checking the kind.
    buildUiDrawList(world(), list);
    std::vector<std::string> names;
    for (const UiDrawItem& item : list.order)
      names.emplace_back(item.kind == UiDrawItem::Quad ? list.quads[item.index].image
                                                       : list.text(list.texts[item.index]));
    return names;
  }
  UiSprite& sprite(SceneObject& parent, const std::string& image) {
    auto& s = add<UiSprite>(parent, image, {0, 0, 10, 10});
    s.image = image;
    return s;
  }
  UiDrawList list;
};

TEST_F(UiDrawing, RootsBySortOrderThenParentsBeforeChildren) {
  UiRoot& hud = makeRoot(0, "hud");
  UiRoot& modal = makeRoot(5, "modal");
  UiRoot& back = makeRoot(-1, "back"); // enabled last, drawn first
  UiRoot& alsoHud = makeRoot(0, "alsoHud");
  // The modal's sprite is made first yet must come last, so creation order across roots does not
  // decide.
  sprite(modal.object(), "modal.png");
  UiSprite& card = sprite(hud.object(), "card.png");
  sprite(card.object(), "icon.png");
  add<UiLabel>(card.object(), "title", {0, 0, 10, 10}).text = "Title";
  sprite(hud.object(), "after-card.png");
  sprite(back.object(), "back.png");
  sprite(alsoHud.object(), "also.png");

  // Sort orders run -1, 0, 0, 5. The two roots at 0 keep the order they were made in, and a card's
  // children come before the card's next sibling.
  EXPECT_EQ(drawn(), (std::vector<std::string>{"back.png", "card.png", "icon.png", "Title",
                                               "after-card.png", "also.png", "modal.png"}));
}

TEST_F(UiDrawing, HiddenThingsAreLeftOutAndAlphaIsMultipliedIn) {
  UiRoot& root = makeRoot();
  UiPanel& shown = panel(root.object(), "shown", 0.5f);
  UiPanel& hidden = panel(root.object(), "hidden", 0);
  UiSprite& tinted = sprite(shown.object(), "tinted.png");
  tinted.color = Color(1, 0, 0, 0.5f);
  sprite(shown.object(), "clear.png").alpha = 0;
  sprite(shown.object(), "inactive.png").object().setActive(false);
  sprite(shown.object(), "disabled.png").setEnabled(false);
  // Its own alpha is 1, but the panel's 0 makes the product 0.
  sprite(hidden.object(), "on-hidden.png");
  auto& quiet = add<UiLabel>(shown.object(), "quiet", {0, 0, 10, 10});
  quiet.text = "not visible";
  quiet.visible = false;
  add<UiLabel>(shown.object(), "empty", {0, 0, 10, 10});

  EXPECT_EQ(drawn(), (std::vector<std::string>{"tinted.png"}));
  // Panel 0.5 times sprite 0.5 gives 0.25; red stays 1, as only alpha is multiplied.
  EXPECT_EQ(list.quads[0].color, Color(1, 0, 0, 0.25f));
}

TEST_F(UiDrawing, GeometryIsInPixelsAndTextSizeIsFontSizeTimesScale) {
  UiRoot& root = makeRoot();
  UiSprite& sheet = sprite(root.object(), "ui/activity.png");
  place(sheet, {100, 200, 40, 20});
  sheet.frames = 8;
  sheet.frame = 3;
  // The label spans 100 to 300 units, or 150 to 450 pixels, and the anchor is its left edge,
  // middle or right edge.
  struct Case {
    UiTextAlign align;
    float anchorX;
  } cases[] = {{UiTextAlign::Left, 150}, {UiTextAlign::Center, 300}, {UiTextAlign::Right, 450}};
  for (const Case& c : cases) {
    auto& label = add<UiLabel>(root.object(), "label", {100, 100, 200, 40});
    label.text = "Hello";
    label.fontSize = 21; // 31.5 pixels: rounds to 32
    label.alignment = c.align;
    // Called to refill the list; the names are not needed.
    drawn();
    ASSERT_EQ(list.texts.size(), 1u);
    const UiDrawText& t = list.texts[0];
    EXPECT_EQ(t.pixelSize, 32);
    EXPECT_EQ(t.align, c.align);
    EXPECT_FLOAT_EQ(t.anchor.x, c.anchorX);
    // The capitals' middle on the rectangle's: 150 + 60 / 2 - 32 / 2.
    EXPECT_FLOAT_EQ(t.anchor.y, 164);
    EXPECT_EQ(t.caret, -1);
    // Each pass expects exactly one text, so this label has to be gone before the next is built.
    world().destroy(label.object());
    step();
  }
  ASSERT_EQ(list.quads.size(), 1u);
  // Units times 1.5. The rectangle covers the whole sprite whatever the frame, which travels
  // beside it as a number.
  EXPECT_EQ(list.quads[0].rect, (Rect{150, 300, 60, 30}));
  EXPECT_EQ(list.quads[0].frame, 3);
  EXPECT_EQ(list.quads[0].frames, 8);
}

} // namespace
} // namespace kalimba
