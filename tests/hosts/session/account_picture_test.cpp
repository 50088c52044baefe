// The account screen as it appears: the registration page with a rejected field.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "accounts/user_registration_screen.h"
#include "hosts/session/headless_picture.h"
#include "hosts/session/session.h"
#include "platform/data/scene_file.h"
#include "platform/render/image/image.h"
#include "platform/render/image/png_file.h"
#include "platform/scene/scene_object.h"
#include "platform/scene/world.h"
#include "platform/ui/ui_event_trigger.h"
#include "platform/ui/ui_input.h"
#include "platform/ui/ui_label.h"
#include "platform/ui/ui_rect.h"

namespace kalimba {
namespace {

using host::HeadlessPicture;
using host::HeadlessSession;

// The picture's colour at a point in screen pixels (origin bottom left).
const std::uint8_t* pixelAt(const Image& image, const Rect& r, float fx, float fy) {
  // The fractions run from the left and bottom edges of the rectangle, so 0.5, 0.5 is its centre.
  // The resulting point must lie inside the picture.
  const int x = static_cast<int>(r.x + r.width * fx);
  // Screen y grows upwards while the rows are stored from the top, hence the flip: with a height
  // of 720, y = 100.6 truncates to 100 and reads row 619.
  const int y = image.height - 1 - static_cast<int>(r.y + r.height * fy);
  // Four bytes per pixel. The pointer looks into the image's own buffer, so it is good only as
  // long as that buffer stays as it is.
  return &image.rgba[(static_cast<std::size_t>(y) * image.width + x) * 4];
}

TEST(AccountPicture, TheRegistrationPageWithAWrongMarkerAndItsErrorLine) {
  HeadlessSession session;
  World& world = session.world();
  SceneFile::load(world, session.assets(), "scenes/account.json");
  auto* screen =
      world.find("Account/UserRegistrationScreen")->getComponent<UserRegistrationScreen>();
  ASSERT_NE(screen, nullptr);
  HeadlessPicture picture(world, session.assets().folder());
  screen->Open();
  picture.stepAndRead();
  // The session then runs on to one second, so the page change has its frames before the fields
  // are filled in.
  screen->GoToRegistrationTap();
  session.runUntil(1.0);
  // No pointer or focus moves here, so the test raises the deselect event itself. The value goes
  // in first because the event's handlers judge what the field holds at that moment.
  screen->regPageUserName.input->setValue("Ann");
  screen->regPageUserName.eventTrigger->deselectList.raise();
  // This is the value that must be refused, while "Ann" above must pass, so one picture shows both
  // kinds of marker.
  screen->regPageUserEmail.input->setValue("ANN@HOST");
  screen->regPageUserEmail.eventTrigger->deselectList.raise();
  picture.stepAndRead();
  const Image& image = picture.picture();
  if (const char* keep = std::getenv("KALIMBA_KEEP_PICTURE"))
    writePng(keep, image);

  const SceneObject& email =
      *world.find("Account/UserRegistrationScreen/Panel/Box/Registration/Email");
  const Rect field = email.getComponent<UiRect>()->screenRect();
  const Rect marker =
      world.find("Account/UserRegistrationScreen/Panel/Box/Registration/Email/Wrong")
          ->getComponent<UiRect>()
          ->screenRect();
  // Bytes 0 and 1 are red and green. Strong red with weak green tells the wrong marker from the
  // good one, and the bounds leave room for shading at the edges.
  const std::uint8_t* red = pixelAt(image, marker, 0.5f, 0.5f);
  EXPECT_GT(red[0], 180) << "the wrong marker shows";
  EXPECT_LT(red[1], 120);
  const Rect good = world.find("Account/UserRegistrationScreen/Panel/Box/Registration/Name/Good")
                        ->getComponent<UiRect>()
                        ->screenRect();
  const std::uint8_t* green = pixelAt(image, good, 0.5f, 0.5f);
  EXPECT_GT(green[1], 150) << "the name was accepted";
  EXPECT_LT(green[0], 120);
  // The field's background away from its text.
  const std::uint8_t* back = pixelAt(image, field, 0.97f, 0.5f);
  EXPECT_NEAR(back[0], 66, 6);
  EXPECT_NEAR(back[2], 84, 6);
  // The error line: light red ink inside its rectangle.
  const Rect line = screen->errorLabel->screenRect();
  // Counts sample points, not pixels: about 120 columns by 12 rows over the middle of the label,
  // so a narrow label may have a pixel counted twice.
  int ink = 0;
  for (float fx = 0.2f; fx < 0.8f; fx += 0.005f)
    for (float fy = 0.2f; fy < 0.8f; fy += 0.05f) {
      const std::uint8_t* p = pixelAt(image, line, fx, fy);
      // White text would fail the green bound and a dark background the red one, so only reddish
      // ink is counted.
      if (p[0] > 150 && p[1] < 150)
        ++ink;
    }
  EXPECT_GT(ink, 20) << "the error line is drawn";
}

} // namespace
} // namespace kalimba
