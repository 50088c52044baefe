/*
 * Checks that the strike line passes through the points where markers stop. A four-note song that
 * waits for the user is played through, noting each marker's screen position while time stands
 * still; then the line's mesh is built and its distance to each noted point measured. Markers and
 * mesh go through one camera projection, so the distances are in pixels.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "platform/render/camera.h"
#include "platform/render/mesh_builder.h"
#include "platform/render/mesh_renderer.h"
#include "platform/render/mesh_types.h"
#include "tests/tabs/player_fixture.h"

namespace kalimba {
namespace {

class StrikeLineTest : public testing::PlayerFixture {};

// Distance on screen from `p` to the segment a-b.
float distanceToSegment(Vector2 p, Vector2 a, Vector2 b) {
  const Vector2 ab{b.x - a.x, b.y - a.y};
  const float length2 = ab.x * ab.x + ab.y * ab.y;
  // Clamping keeps the nearest point between the ends: for a = (0,0), b = (10,0), p = (13,4), t is
  // 1.3, cut to 1, and the distance is 5. A segment of no length is measured from a, without
  // dividing by zero.
  const float t = length2 > 0
                      ? std::clamp(((p.x - a.x) * ab.x + (p.y - a.y) * ab.y) / length2, 0.0f, 1.0f)
                      : 0.0f;
  const float dx = a.x + ab.x * t - p.x, dy = a.y + ab.y * t - p.y;
  return std::sqrt(dx * dx + dy * dy);
}

// As the camera sees it, the line crosses every tine where that tine's marker comes to rest.
TEST_F(StrikeLineTest, CrossesEveryTineWhereItsMarkerArrives) {
  MeshRenderer* line = nullptr;
  build({testing::Song({{1}, {2}, {3}, {4}})}, {4}, [&](TabsController& p) {
    p.WaitUser(true);
    SceneObject& o = world().createObject("StrikeLine", &models[4].ctrl->object());
    line = &o.addComponent<MeshRenderer>();
    line->mesh = "strike line";
  });
  // Tines at different heights, so the line must bend to meet them.
  for (int i = 0; i < 4; ++i)
    models[4].tines[static_cast<std::size_t>(i)]->transform().setLocalPosition(
        {static_cast<float>(i) * 3, static_cast<float>(i % 2) * 2.0f - 1.0f, 90});
  step();
  const Camera::Projection camera = models[4].ctrl->m_Camera->projection();
  std::vector<Vector2> arrivals;
  for (int i = 0; i < 4; ++i) {
    // The condition is tested before the first step, so the previous round's play(i) must already
    // have set time going again, or this returns at once with the old marker.
    stepUntil([&] { return player->timeScale == 0; });
    const TabView* marker = active().front();
    ASSERT_EQ(marker->IndexId, i);
    const Vector3 s = camera.WorldToScreenPoint(marker->World());
    arrivals.push_back({s.x, s.y});
    play(i);
  }
  MeshBuilder mesh;
  MeshTypes::find("strike line")(*line, mesh);
  const std::vector<DrawVertex>& v = mesh.vertices();
  ASSERT_GE(v.size(), 12u) << "a band of three pieces between four tines";
  for (const Vector2& p : arrivals) {
    float nearest = std::numeric_limits<float>::max();
    // Four vertices make one piece: 0 and 3 lie at one end, 1 and 2 at the other, so their
    // averages give its centre line.
    for (std::size_t q = 0; q + 3 < v.size(); q += 4) {
      const Vector3 a = camera.WorldToScreenPoint((v[q].position + v[q + 3].position) * 0.5f);
      const Vector3 b = camera.WorldToScreenPoint((v[q + 1].position + v[q + 2].position) * 0.5f);
      nearest = std::min(nearest, distanceToSegment(p, {a.x, a.y}, {b.x, b.y}));
    }
    EXPECT_LT(nearest, 0.5f) << "marker at " << p.x << ", " << p.y;
  }
}

} // namespace
} // namespace kalimba
