/*
 * Loads the messages scene into a test world and works its screens through simulated pointer
 * input, checking what a user would see and what is reported. The fixture registers the component
 * types, installs an analytics sink that writes to a temporary file, and then loads the scene.
 * Tests look objects up by path or through their Instance() functions, change something, and step
 * the world before reading the result. The analytics file is shared between the cases of a test,
 * so it is removed after each one.
 */
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "platform/analytics/analytics.h"
#include "platform/data/app_folders.h"
#include "platform/data/assets.h"
#include "platform/data/scene_file.h"
#include "platform/input/screen.h"
#include "platform/math/rect.h"
#include "platform/ui/ui_panel.h"
#include "platform/ui/ui_sprite.h"
#include "platform/ui/ui_sprite_animation.h"
#include "shell/activity_pixel.h"
#include "shell/no_internet_screen.h"
#include "shell/rect_refresher.h"
#include "shell/shell_types.h"
#include "shell/some_thing_wrong.h"
#include "tests/support/temp_folder.h"
#include "tests/support/world_fixture.h"

namespace kalimba {
namespace {

// The shipped message screens and busy indicator, driven by the pointer as a user would.
class MessagesScene : public testing::WorldFixture {
protected:
  MessagesScene() : assets(AppFolders::current().content()) {
    // The scene file names its components by type, so the types are registered before it is
    // loaded.
    registerShellTypes();
    Analytics::install(world(), std::make_unique<JsonLinesAnalytics>(analytics));
    SceneFile::load(world(), assets, "scenes/messages.json");
  }

  // Presses and releases the pointer at the middle of an object's rectangle.
  void click(const SceneObject& object) {
    // The rectangle is read at the moment of the click, so it follows the current layout. An x of
    // 100 and a width of 40 press at 120.
    const Rect r = object.getComponent<UiRect>()->screenRect();
    const Vector2 middle{r.x + r.width / 2, r.y + r.height / 2};
    // Press and release get a frame each; set within one frame, the second would replace the first
    // and no click would be seen.
    pointerNextFrame(middle, true);
    step();
    pointerNextFrame(middle, false);
    step();
  }

  Assets assets;
  testing::TempFolder folder;
  // Built from folder, so it must stay declared after it: members are initialised in the order of
  // declaration.
  std::filesystem::path analytics = folder / "analytics.jsonl";
};

TEST_F(MessagesScene, ScreensOpenAndTheirCloseButtonClosesThemAndReportsIt) {
  struct Case {
    const char* kind;
    ScreenBase* screen;
    UiPanel* panel;
  };
  NoInternetScreen* noInternet = NoInternetScreen::Instance(world());
  SomeThingWrong* wrong = SomeThingWrong::Instance(world());
  // Both are dereferenced while the table below is built, so a missing one has to end the test
  // here.
  ASSERT_NE(noInternet, nullptr);
  ASSERT_NE(wrong, nullptr);
  const Case cases[] = {{"NoInternetScreen", noInternet, noInternet->mainPanel.get()},
                        {"SomeThingWrong", wrong, wrong->mainPanel.get()}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind);
    ASSERT_NE(c.panel, nullptr);
    const SceneObject* close = world().find(std::string("Messages/") + c.kind + "/Panel/Box/Close");
    ASSERT_NE(close, nullptr);
    EXPECT_EQ(c.panel->alpha, 0.0f) << "hidden until opened";
    // The button keeps its rectangle while its panel is transparent, so this click really lands on
    // it.
    click(*close);
    EXPECT_EQ(testing::readTextFile(analytics), "") << "a hidden screen takes no click";

    c.screen->Open();
    step();
    EXPECT_EQ(c.panel->alpha, 1.0f);
    click(*close);
    EXPECT_EQ(c.panel->alpha, 0.0f);
    // Compares the whole file, so a second event or an extra parameter fails as well.
    EXPECT_EQ(testing::readTextFile(analytics),
              std::string(R"({"event":"message_closed","parameters":[{"name":"screen",)") +
                  R"("type":"string","value":")" + c.kind + "\"}]}\n");
    // The next case expects an empty record before its screen is opened.
    std::filesystem::remove(analytics);
  }
}

TEST_F(MessagesScene, TheIndicatorStartsHiddenAndSpinsWhileShown) {
  ActivityPixel& busy = ActivityPixel::Instance(world());
  ASSERT_TRUE(busy.pixel && busy.spriteAnimation) << "the scene's own, not a bare one";
  EXPECT_EQ(busy.pixel->alpha, 0.0f);
  EXPECT_FALSE(busy.spriteAnimation->isPlaying());
  // The sprite sits on the same object as the animation that drives its frame.
  const UiSprite& sprite = *busy.spriteAnimation->object().getComponent<UiSprite>();
  EXPECT_EQ(sprite.frames, 8);
  EXPECT_TRUE(std::filesystem::is_regular_file(assets.folder() / sprite.image)) << sprite.image;

  busy.Show();
  stepSeconds(0.5);
  // Shown means 0.7, not opaque; half a second leaves time for a fade to end.
  EXPECT_FLOAT_EQ(busy.pixel->alpha, 0.7f);
  // Frame 0 is also where a still sprite stands, so half a second must not come to whole turns of
  // the eight frames.
  EXPECT_NE(sprite.frame, 0) << "spinning";
  busy.Hide();
  stepSeconds(0.5);
  EXPECT_EQ(busy.pixel->alpha, 0.0f);
  EXPECT_NE(RectRefresher::Instance(world()), nullptr);
}

// From a phone held upright to a wide monitor, each screen's box, texts and Close button lie
// inside the window once a rotation or resize has been laid out.
TEST_F(MessagesScene, EveryPartOfTheScreensFitsEveryWindowShape) {
  const Screen shapes[] = {{360, 640},  {390, 844},   {720, 1280}, {1024, 768},
                           {1280, 720}, {1920, 1080}, {3840, 2160}};
  const char* parts[] = {"Panel/Box", "Panel/Box/Title", "Panel/Box/Text", "Panel/Box/Close"};
  for (const Screen& shape : shapes) {
    world().state<Screen>() = shape;
    // Gives the layout a few frames to follow the new window size before anything is measured.
    step(3);
    const Rect window{0, 0, static_cast<float>(shape.width), static_cast<float>(shape.height)};
    for (const char* kind : {"NoInternetScreen", "SomeThingWrong"})
      for (const char* part : parts) {
        const std::string path = std::string("Messages/") + kind + "/" + part;
        const SceneObject* o = world().find(path);
        ASSERT_NE(o, nullptr) << path;
        const Rect r = o->getComponent<UiRect>()->screenRect();
        // An empty rectangle inside the window would pass the bounds check below.
        EXPECT_GT(r.width, 0) << path;
        // Half a pixel of slack absorbs rounding: in a window 360 wide, a part may reach from -0.5
        // to 360.5.
        EXPECT_TRUE(r.x >= window.x - 0.5f && r.y >= window.y - 0.5f &&
                    r.xMax() <= window.xMax() + 0.5f && r.yMax() <= window.yMax() + 0.5f)
            << shape.width << "x" << shape.height << " " << path;
      }
  }
}

} // namespace
} // namespace kalimba
