/*
 * Takes one login screen through each way its tree can be copied: read from JSON text, saved and
 * read again in a second world, and cloned inside the first. The loaded tree is checked field by
 * field, then its saved text becomes the yardstick: the reloaded tree and the clone must both save
 * to those same bytes. The test changes nothing in between, so a difference can only come from the
 * copying.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/data/assets.h"
#include "platform/data/clone.h"
#include "platform/data/scene_file.h"
#include "platform/platform_types.h"
#include "platform/scene/world.h"
#include "platform/ui/ui_button.h"
#include "platform/ui/ui_event_trigger.h"
#include "platform/ui/ui_input.h"
#include "platform/ui/ui_label.h"
#include "platform/ui/ui_panel.h"
#include "platform/ui/ui_root.h"
#include "platform/ui/ui_sprite.h"
#include "platform/ui/ui_sprite_animation.h"

namespace kalimba {
namespace {

// A login screen: a faded panel with a password field, a button and a busy indicator.
const char* const kScene = R"({
  "objects": [
    {
      "name": "UI",
      "components": [{"type": "UiRoot", "fields": {"manualHeight": 1080, "skipFrames": false, "sortOrder": 2}}],
      "children": [
        {
          "name": "Login",
          "components": [{"type": "UiPanel", "fields": {"alpha": 0.5}}],
          "children": [
            {
              "name": "Password",
              "components": [
                {"type": "UiSprite", "fields": {"color": [0.2, 0.2, 0.2, 1], "anchorMin": [0.5, 0.5], "anchorMax": [0.5, 0.5], "offsetMin": [-200, -30], "offsetMax": [200, 30]}},
                {"type": "UiInput", "fields": {"label": {"object": "UI/Login/Password/Text", "component": "UiLabel"}, "password": true, "characterLimit": 32, "value": "s3cr\u00e9t"}},
                {"type": "UiEventTrigger"}
              ],
              "children": [
                {"name": "Text", "components": [{"type": "UiLabel", "fields": {"fontSize": 30, "alignment": 1, "color": [1, 1, 1, 0.9]}}]}
              ]
            },
            {
              "name": "Send",
              "components": [
                {"type": "UiSprite", "fields": {"image": "ui/button.png"}},
                {"type": "UiButton"}
              ]
            },
            {
              "name": "Busy",
              "active": false,
              "components": [
                {"type": "UiSprite", "fields": {"image": "ui/activity.png", "frames": 8}},
                {"type": "UiSpriteAnimation", "fields": {"framesPerSecond": 12, "loop": false}}
              ]
            }
          ]
        }
      ]
    }
  ]
})";

// Six bullets (U+2022) of three UTF-8 bytes each. The scene's password has six characters but
// seven bytes, as its accented letter takes two, so a mask built per byte would come out one
// bullet too long.
const std::string kBullets =
    "\xE2\x80\xA2\xE2\x80\xA2\xE2\x80\xA2\xE2\x80\xA2\xE2\x80\xA2\xE2\x80\xA2";

TEST(UiSceneFile, LoadsSavesTheSameBytesAndClones) {
  registerPlatformTypes();
  Assets assets(KALIMBA_DATA_FIXTURES);
  World first;
  std::vector<SceneObject*> roots;
  first.loadScene("login", [&](Scene&) {
    roots = SceneFile::readText(first, assets, kScene, "scenes/login.json");
  });
  ASSERT_EQ(roots.size(), 1u);
  SceneObject& ui = *roots[0];
  const auto* root = ui.getComponent<UiRoot>();
  ASSERT_NE(root, nullptr);
  EXPECT_EQ(root->manualHeight, 1080);
  EXPECT_FALSE(root->skipFrames);
  SceneObject& password = *ui.child(0)->child(0);
  const auto* input = password.getComponent<UiInput>();
  ASSERT_NE(input, nullptr);
  // The JSON escape for the accented letter arrives as two UTF-8 bytes, and the field keeps the
  // real text although its label shows bullets.
  EXPECT_EQ(input->value(), "s3cr\xC3\xA9t");
  EXPECT_TRUE(input->password);
  ASSERT_NE(input->label.get(), nullptr);
  // The scene gives the label no text and no frame is stepped before this, so loading alone must
  // fill it.
  EXPECT_EQ(input->label->text, kBullets) << "the field shows its text in its label";
  EXPECT_EQ(input->label->alignment, UiTextAlign::Center);
  EXPECT_EQ(password.getComponent<UiSprite>()->offsetMin, Vector2(-200, -30));
  // Busy is inactive in the scene, yet its components must still be loaded and found.
  const auto* busy = ui.child(0)->child(2)->getComponent<UiSpriteAnimation>();
  ASSERT_NE(busy, nullptr);
  EXPECT_FALSE(busy->loop);

  const std::string saved = SceneFile::write(roots, assets, "scenes/login.json");
  World second;
  std::vector<SceneObject*> again;
  second.loadScene("again", [&](Scene&) {
    again = SceneFile::readText(second, assets, saved, "scenes/login.json");
  });
  // Compared with the first save, not with kScene, whose hand-made layout a writer need not
  // repeat.
  EXPECT_EQ(SceneFile::write(again, assets, "scenes/login.json"), saved);

  SceneObject& copy = clone(ui);
  SceneObject& copiedPassword = *copy.child(0)->child(0);
  const auto* copiedInput = copiedPassword.getComponent<UiInput>();
  ASSERT_NE(copiedInput, nullptr);
  EXPECT_EQ(copiedInput->value(), input->value());
  // The reference must move with the tree: one still pointing at the original's label would not be
  // null but would fail here.
  EXPECT_EQ(copiedInput->label.get(), copiedPassword.child(0)->getComponent<UiLabel>())
      << "the clone's field shows in the clone's label";
  EXPECT_EQ(copy.child(0)->getComponent<UiPanel>()->alpha, 0.5f);
  EXPECT_EQ(copy.child(0)->child(2)->getComponent<UiSprite>()->frames, 8);
  EXPECT_NE(copy.child(0)->child(1)->getComponent<UiButton>(), nullptr);
  // Only the clone is given as a root. Equal bytes cover whatever the writer puts out, beyond the
  // few fields checked above.
  const std::vector<SceneObject*> both = {&copy};
  std::string copied = SceneFile::write(both, assets, "scenes/login.json");
  EXPECT_EQ(copied, saved) << "a clone saves as its original";
}

} // namespace
} // namespace kalimba
