#include <cmath>

#include <gtest/gtest.h>

#include "platform/input/screen.h"
#include "platform/math/mathf.h"
#include "platform/math/rect.h"
#include "platform/render/camera.h"
#include "platform/render/camera_framing.h"
#include "tests/support/world_fixture.h"

namespace kalimba {
namespace {

// A box 100 x 40 world units, centred 100 in front of a camera at the origin, on a UI whose
// shorter side is 500 units, so that on the screens below a UI unit is a pixel.
class CameraFramingTest : public testing::WorldFixture {
protected:
  CameraFramingTest() {
    SceneObject& o = world().createObject("camera");
    camera = &o.addComponent<Camera>();
    framing = &o.addComponent<CameraFraming>();
    framing->center = {0, 0, 100};
    framing->halfSize = {50, 20};
    framing->unitsShort = 500;
  }
  Camera* camera;
  CameraFraming* framing;
};

TEST_F(CameraFramingTest, TheLensFitsTheBoxIntoWhatTheMarginsLeave) {
  // Worked by hand: the free part's pixels per world unit p = min(freeW / 100, freeH / 40);
  // tan(fov / 2) = (H / 2) / (p * 100); the camera moves (screen centre - free centre) / p.
  struct Case {
    const char* what;
    int width, height;
    Vector4 wide, landscape, portrait;
    float tanHalf;
    Vector2 shift;
  };
  const Case cases[] = {
      // 2:1, free 800 x 500: p = 8 (the width binds), centred.
      {"wide, both sides", 1000, 500, {100, 0, 100, 0}, {}, {}, 0.3125f, {0, 0}},
      // Free 800 x 500 from x = 200: its centre is 100 right of the screen's.
      {"wide, left only", 1000, 500, {200, 0, 0, 0}, {}, {}, 0.3125f, {-12.5f, 0}},
      // 4:3 is not wide: free 600 x 300 above a 200 strip, p = 6 (both bind), 100 up.
      {"landscape", 600, 500, {}, {0, 200, 0, 0}, {}, 250.0f / 600, {0, -100.0f / 6}},
      // Upright: 500 x 900, free 500 x 500 under a 400 band: p = 5, centre 200 below.
      {"portrait", 500, 900, {}, {}, {0, 0, 0, 400}, 450.0f / 500, {0, 40}},
  };
  for (const Case& c : cases) {
    framing->wideMargins = c.wide;
    framing->landscapeMargins = c.landscape;
    framing->portraitMargins = c.portrait;
    const auto lens = framing->lensFor(float(c.width), float(c.height), 100);
    EXPECT_NEAR(std::tan(lens.fieldOfView * 0.5f * math::kDeg2Rad), c.tanHalf, 1e-5f) << c.what;
    EXPECT_NEAR(lens.shift.x, c.shift.x, 1e-3f) << c.what;
    EXPECT_NEAR(lens.shift.y, c.shift.y, 1e-3f) << c.what;
  }
}

// What the camera draws and what input finds through it: the box's corners land on the free
// part's edges after a frame, and again after the window turns upright.
TEST_F(CameraFramingTest, TheCameraShowsTheBoxInTheFreePart) {
  framing->wideMargins = {200, 0, 0, 0};
  framing->portraitMargins = {0, 0, 0, 400};
  struct Shape {
    int width, height;
    Rect free; // pixels, bottom left
  };
  const Shape shapes[] = {{1000, 500, {200, 0, 800, 500}}, {500, 900, {0, 0, 500, 500}}};
  for (const Shape& s : shapes) {
    world().state<Screen>() = Screen{s.width, s.height};
    step();
    const Vector3 low = camera->WorldToScreenPoint({-50, -20, 100});
    const Vector3 high = camera->WorldToScreenPoint({50, 20, 100});
    EXPECT_GE(low.x, s.free.x - 0.01f) << s.width;
    EXPECT_GE(low.y, s.free.y - 0.01f) << s.width;
    EXPECT_LE(high.x, s.free.xMax() + 0.01f) << s.width;
    EXPECT_LE(high.y, s.free.yMax() + 0.01f) << s.width;
    // Fills it one way: the box is as large as the free part allows.
    const bool fillsWidth = std::abs(high.x - low.x - s.free.width) < 0.01f;
    const bool fillsHeight = std::abs(high.y - low.y - s.free.height) < 0.01f;
    EXPECT_TRUE(fillsWidth || fillsHeight) << s.width;
    // A ray through the box's centre on the screen meets the box's centre.
    const Ray ray = camera->ScreenPointToRay(
        Vector2{s.free.x + s.free.width / 2, s.free.y + s.free.height / 2});
    const Vector3 hit = ray.origin + ray.direction * ((100 - ray.origin.z) / ray.direction.z);
    EXPECT_NEAR(hit.x, 0, 1e-3f) << s.width;
    EXPECT_NEAR(hit.y, 0, 1e-3f) << s.width;
  }
}

// Of several models, the one shown is framed: the first active object of the boxes gives the box,
// and with none active the component's own half size holds.
TEST_F(CameraFramingTest, TheBoxOfTheObjectShownIsFramed) {
  SceneObject& small = world().createObject("small");
  SceneObject& large = world().createObject("large");
  framing->boxes = {{Handle<SceneObject>(small), {25, 10}},
                    {Handle<SceneObject>(large), {100, 40}}};
  // 1000 x 500 with no margins: p = min(1000 / 2w, 500 / 2h), tan(fov / 2) = 250 / (p * 100).
  auto tanHalf = [&] {
    const auto lens = framing->lensFor(1000, 500, 100);
    return std::tan(lens.fieldOfView * 0.5f * math::kDeg2Rad);
  };
  EXPECT_NEAR(tanHalf(), 250.0f / (20 * 100), 1e-5f) << "the small box, p = 20";
  small.setActive(false);
  EXPECT_NEAR(tanHalf(), 250.0f / (5 * 100), 1e-5f) << "the large box, p = 5";
  large.setActive(false);
  EXPECT_NEAR(tanHalf(), 250.0f / (10 * 100), 1e-5f) << "its own 50 x 20, p = 10";
}

} // namespace
} // namespace kalimba
