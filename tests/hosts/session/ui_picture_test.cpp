// The UI as it appears in the picture, drawn over every camera.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>

#include "hosts/session/headless_picture.h"
#include "hosts/session/session.h"
#include "platform/data/scene_file.h"
#include "platform/input/screen.h"
#include "platform/render/image/image.h"
#include "platform/scene/scene_object.h"
#include "platform/scene/world.h"
#include "platform/ui/ui_label.h"
#include "platform/ui/ui_panel.h"
#include "platform/ui/ui_root.h"
#include "shell/no_internet_screen.h"

namespace kalimba {
namespace {

using host::HeadlessPicture;
using host::HeadlessSession;

// Gives a pixel's brightness as a whole number from 0 to 255. The weights add up to 10000, so
// white stays 255 and pure green gives 7152 * 255 / 10000 = 182. The row is widened to size_t
// before the multiplication, and a pixel takes four bytes, of which the fourth, alpha, is ignored.
int luminance(const Image& image, int x, int y) {
  const std::uint8_t* p = &image.rgba[(static_cast<std::size_t>(y) * image.width + x) * 4];
  return (p[0] * 2126 + p[1] * 7152 + p[2] * 722) / 10000;
}

// Rows of the picture with ink (bright text over the dark background) between the first and
// the last, inclusive.
int inkHeight(const Image& image) {
  // A top of -1 means that no ink has been found yet.
  int top = -1, bottom = -1;
  for (int y = 0; y < image.height; ++y)
    for (int x = 0; x < image.width; ++x)
      if (luminance(image, x, y) > 128) {
        if (top < 0)
          top = y;
        bottom = y;
        // One bright pixel settles the row, so the rest of it is skipped.
        break;
      }
  // Both end rows count: ink from row 340 to row 379 is 40 high. A blank picture needs its own
  // answer, as -1 - -1 + 1 would report one row.
  return top < 0 ? 0 : bottom - top + 1;
}

TEST(UiPicture, ALabelsCapHeightIsItsFontSizeTimesTheRootScale) {
  // The scale is screenHeight / manualHeight, here 1, 2, 1.5 and 0.5, so the expected ink heights
  // are 40, 60, 36 and 25 pixels.
  struct Case {
    int screenHeight, manualHeight, fontSize;
  } cases[] = {{720, 720, 40}, {720, 360, 30}, {1080, 720, 24}, {480, 960, 50}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fontSize);
    HeadlessSession session;
    World& world = session.world();
    // The width follows from the height at 16:9 in whole pixels, so a height of 480 gives 853.
    world.state<Screen>() = Screen{c.screenHeight * 16 / 9, c.screenHeight};
    {
      // Set up before the root wakes and measures the screen, as a loaded scene is.
      World::LoadBatch batch(world);
      SceneObject& root = world.createObject("UI");
      root.addComponent<UiRoot>().manualHeight = c.manualHeight;
      SceneObject& line = world.createObject("Line", &root);
      UiLabel& label = line.addComponent<UiLabel>();
      // These capitals have no descenders or round overshoot, so the height of their ink is the
      // cap height.
      label.text = "HIH";
      label.fontSize = c.fontSize;
      label.alignment = UiTextAlign::Center;
    }
    HeadlessPicture picture(world);
    picture.stepAndRead();
    const float scale = static_cast<float>(c.screenHeight) / static_cast<float>(c.manualHeight);
    EXPECT_NEAR(inkHeight(picture.picture()), static_cast<float>(c.fontSize) * scale, 1.0);
  }
}

TEST(UiPicture, AMessageScreensTextShowsOnlyOnceItIsOpen) {
  HeadlessSession session;
  session.loadModel(17);
  HeadlessPicture picture(session.world(), session.assets().folder());
  picture.stepAndRead();
  // A copy, so the frames rendered later can't change the picture they are compared with.
  const Image withoutUi = picture.picture();

  SceneFile::load(session.world(), session.assets(), "scenes/messages.json", LoadMode::Additive);
  NoInternetScreen* screen = NoInternetScreen::Instance(session.world());
  ASSERT_NE(screen, nullptr);
  picture.stepAndRead();
  EXPECT_EQ(picture.picture().rgba, withoutUi.rgba) << "a closed screen draws nothing (alpha 0)";

  screen->Open();
  picture.stepAndRead();
  EXPECT_EQ(screen->mainPanel->alpha, 1.0f) << "an open with no fade shows in its own frame";
  const Image& open = picture.picture();
  // The title's pixels: white text on the panel, where the instrument was before.
  int bright = 0, changed = 0;
  for (int y = 0; y < open.height; ++y)
    for (int x = 0; x < open.width; ++x) {
      // Two thresholds keep the instrument's own highlights out of the count: a pixel must be
      // nearly white now and must have been clearly darker before.
      if (luminance(open, x, y) > 220 && luminance(withoutUi, x, y) < 200)
        ++bright;
      // A difference of a single level counts as changed, which is enough to detect dimming.
      if (luminance(open, x, y) != luminance(withoutUi, x, y))
        ++changed;
    }
  EXPECT_GT(bright, 500) << "the title and the line of text appear";
  EXPECT_GT(changed, open.width * open.height / 4) << "the screen dims the instrument";
}

} // namespace
} // namespace kalimba
