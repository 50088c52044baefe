#include <gtest/gtest.h>

#include "platform/input/screen.h"
#include "platform/render/camera.h"
#include "tests/support/world_fixture.h"

namespace kalimba {
namespace {

// Worked by hand for a 60 degree vertical field of view on an 800 x 600 screen: at depth 10 the
// view is 10 tan 30 = 5.773503 high above the centre and 4/3 of that, 7.698004, wide to the right.
constexpr float kHalfHeight10 = 5.773503f;
constexpr float kHalfWidth10 = 7.698004f;

class CameraTest : public testing::WorldFixture {
protected:
  CameraTest() {
    world().state<Screen>() = Screen{800, 600};
    object = &world().createObject("camera");
    camera = &object->addComponent<Camera>();
  }
  SceneObject* object;
  Camera* camera;
};

void expectNear(Vector3 actual, Vector3 expected, float tolerance, const char* what) {
  EXPECT_NEAR(actual.x, expected.x, tolerance) << what;
  EXPECT_NEAR(actual.y, expected.y, tolerance) << what;
  EXPECT_NEAR(actual.z, expected.z, tolerance) << what;
}

TEST_F(CameraTest, ProjectsWorldPointsToPixelsFromTheBottomLeft) {
  struct Case {
    const char* what;
    Vector3 position, euler, point, screen;
  };
  const Case cases[] = {
      {"centre", {}, {}, {0, 0, 10}, {400, 300, 10}},
      {"top edge", {}, {}, {0, kHalfHeight10, 10}, {400, 600, 10}},
      {"bottom left corner", {}, {}, {-kHalfWidth10, -kHalfHeight10, 10}, {0, 0, 10}},
      // 1 / 7.698004 of the half width right, 2 / 5.773503 of the half height up.
      {"off centre", {}, {}, {1, 2, 10}, {451.9615f, 403.9230f, 10}},
      {"twice as far", {}, {}, {2, 4, 20}, {451.9615f, 403.9230f, 20}},
      {"moved camera", {3, -1, 5}, {}, {4, 1, 15}, {451.9615f, 403.9230f, 10}},
      // Turned 90 degrees about y the camera looks along +x; its right is then -z.
      {"turned right", {5, 0, 0}, {0, 90, 0}, {15, 0, -1}, {451.9615f, 300, 10}},
      // Pitched 90 degrees about x it looks down; its up is then +z.
      {"looking down", {}, {90, 0, 0}, {0, -10, 2}, {400, 403.9230f, 10}},
  };
  for (const Case& c : cases) {
    object->transform().setLocalPosition(c.position);
    object->transform().setLocalEulerAngles(c.euler);
    expectNear(camera->WorldToScreenPoint(c.point), c.screen, 2e-3f, c.what);
  }
}

TEST_F(CameraTest, PointBehindTheCameraHasNegativeDepth) {
  const Vector3 s = camera->WorldToScreenPoint({1, 2, -10});
  EXPECT_NEAR(s.z, -10, 1e-5f);
  // Mirrored through the centre, as the perspective divide flips sign.
  EXPECT_NEAR(s.x, 400 - 51.9615f, 2e-3f);
  EXPECT_NEAR(s.y, 300 - 103.9230f, 2e-3f);
}

TEST_F(CameraTest, RaysStartAtTheCameraAndPassThroughTheirPixel) {
  object->transform().setLocalPosition({1, 2, 3});
  Ray centre = camera->ScreenPointToRay(Vector2{400, 300});
  expectNear(centre.origin, {1, 2, 3}, 1e-6f, "origin");
  expectNear(centre.direction, {0, 0, 1}, 1e-6f, "centre ray looks forward");

  // The top right corner: (7.698004, 5.773503, 10) / 13.8778 normalised.
  Ray corner = camera->ScreenPointToRay(Vector2{800, 600});
  expectNear(corner.direction, {0.554700f, 0.416025f, 0.720577f}, 1e-5f, "corner");
  EXPECT_NEAR(corner.direction.magnitude(), 1, 1e-6f);

  object->transform().setLocalEulerAngles({0, 90, 0});
  expectNear(camera->ScreenPointToRay(Vector2{400, 300}).direction, {1, 0, 0}, 1e-6f, "turned");

  // Any pixel comes back to itself through a point on its ray.
  object->transform().setLocalEulerAngles({-20, 35, 10});
  for (Vector2 p : {Vector2{0, 0}, Vector2{123, 456}, Vector2{799, 1}}) {
    const Ray r = camera->ScreenPointToRay(p);
    const Vector3 s = camera->WorldToScreenPoint(r.GetPoint(90));
    EXPECT_NEAR(s.x, p.x, 1e-2f);
    EXPECT_NEAR(s.y, p.y, 1e-2f);
    EXPECT_NEAR(s.z, 90 * Vector3::Dot(r.direction, object->transform().forward()), 1e-3f);
  }
}

TEST_F(CameraTest, FollowsTheHostsScreenSizeAndFieldOfView) {
  world().state<Screen>() = Screen{1000, 500};
  EXPECT_EQ(camera->pixelWidth(), 1000);
  EXPECT_FLOAT_EQ(camera->aspect(), 2.0f);
  expectNear(camera->WorldToScreenPoint({0, 0, 7}), {500, 250, 7}, 1e-4f, "centre");
  // 90 degrees: at depth 10 the half height is 10 and the half width 20.
  camera->fieldOfView = 90;
  expectNear(camera->WorldToScreenPoint({10, 5, 10}), {750, 375, 10}, 1e-3f, "wide view");
}

} // namespace
} // namespace kalimba
