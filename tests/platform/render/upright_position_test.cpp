#include <gtest/gtest.h>

#include "platform/input/screen.h"
#include "platform/render/upright_position.h"
#include "platform/scene/scene_object.h"
#include "tests/support/world_fixture.h"

namespace kalimba {
namespace {

class UprightPositionTest : public testing::WorldFixture {};

// Wider than high keeps the scene's place; square and upright take the upright one, and a
// rotation back returns it, each in the frame that sees the new shape.
TEST_F(UprightPositionTest, SquareAndUprightScreensMoveItAndWiderOnesPutItBack) {
  SceneObject& o = world().createObject("thing");
  o.transform().setLocalPosition({66, 30, 90});
  auto& p = o.addComponent<UprightPosition>();
  p.position = {38, -28, 90};
  struct Case {
    int width, height;
    Vector3 at;
  };
  const Case cases[] = {{1920, 1080, {66, 30, 90}},
                        {1000, 1000, {38, -28, 90}},
                        {360, 640, {38, -28, 90}},
                        {1001, 1000, {66, 30, 90}}};
  for (const Case& c : cases) {
    world().state<Screen>() = Screen{c.width, c.height};
    step();
    const Vector3 at = o.transform().localPosition();
    EXPECT_EQ(at.x, c.at.x) << c.width << "x" << c.height;
    EXPECT_EQ(at.y, c.at.y) << c.width << "x" << c.height;
  }
}

} // namespace
} // namespace kalimba
