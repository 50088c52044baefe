/*
 * Builds an unlit band through the points where markers arrive on the tines of the model that the
 * mesh's object sits under. Each point comes from a tine's two bones plus the marker template's
 * reach; the points are sorted across the model, the outer two are pushed outward, and each
 * neighbouring pair becomes a quad of its own. Nothing is emitted without a model or with fewer
 * than two points.
 */
#include "tabs/strike_line_mesh.h"

#include <algorithm>
#include <array>
#include <cstddef>

#include "instrument/note_behaviour.h"
#include "instrument/note_controller.h"
#include "platform/render/camera.h"
#include "platform/render/mesh_builder.h"
#include "platform/render/mesh_renderer.h"
#include "platform/render/mesh_types.h"
#include "platform/render/render_pass.h"
#include "platform/scene/scene_object.h"
#include "platform/scene/transform.h"
#include "tabs/tab_view.h"
#include "tabs/tabs_controller.h"

namespace kalimba {

namespace {

constexpr std::size_t kLinePoints = 32;
constexpr float kLineHalfHeight = 0.35f;
constexpr float kLineOverhang = 2.5f;
// Less than the markers' own pull, so a marker on the line draws over it.
constexpr float kLinePull = 3.0f;

// Where a marker towards `tine` arrives, as the marker itself goes: to the end bone, then its
// own offset on along the bone, as the player's marker template sets it.
bool markerArrival(const NoteBehaviour& tine, float offset, Vector3& at) {
  const SceneObject* bone = tine.Bone.get();
  const SceneObject* end = tine.EndBone.get();
  if (!bone || !end)
    return false;
  const Vector3 e = end->transform().position();
  at = e + (e - bone->transform().position()).normalized() * offset;
  return true;
}

// TabView::OnUpdate moves the marker's mesh by `offset` along local z, so the z scale turns it
// into world units: offset 4 at scale 0.5 reaches 2. With no player or template the reach is 0 and
// the line runs through the end bones.
float markerReach(const MeshRenderer& r) {
  const TabsController* player = TabsController::Instance(r.world());
  const TabView* marker = player ? player->templateView.get() : nullptr;
  return marker ? marker->offset * marker->transform().lossyScale().z : 0.0f;
}

void buildStrikeLine(const MeshRenderer& r, MeshBuilder& out) {
  const NoteController* model = r.object().getComponentInParent<NoteController>(true);
  if (!model)
    return;
  const float offset = markerReach(r);
  // A tine without an arrival point leaves `count` alone, so the next one reuses its slot and the
  // points stay packed.
  std::array<Vector3, kLinePoints> points;
  std::size_t count = 0;
  for (const Handle<NoteBehaviour>& h : model->Behaviours())
    if (const NoteBehaviour* tine = h.get(); tine && count < kLinePoints)
      count += markerArrival(*tine, offset, points[count]) ? 1 : 0;
  if (count < 2)
    return;
  // Across the model from left to right, through every tine's arrival point.
  std::sort(points.begin(), points.begin() + static_cast<std::ptrdiff_t>(count),
            [](const Vector3& a, const Vector3& b) { return a.x < b.x; });
  const Camera* camera = mainCamera(r.world());
  const auto pulled = [camera](Vector3 p) {
    if (!camera)
      return p;
    // A point 10 from the eye moves to 7 on the same ray, so it keeps its place on screen. Points
    // within 6 stay put, which keeps the pull from carrying them to the eye or past it.
    const Vector3 eye = camera->transform().position();
    const float distance = Vector3::Distance(eye, p);
    return distance > kLinePull * 2 ? eye + (p - eye) * ((distance - kLinePull) / distance) : p;
  };
  // With only two points the second push is measured from the first point already moved, which
  // still lies on the same line.
  const Vector3 first = points[0], last = points[count - 1];
  points[0] = first + (first - points[1]).normalized() * kLineOverhang;
  points[count - 1] = last + (last - points[count - 2]).normalized() * kLineOverhang;
  out.setShading(Shading::Unlit);
  out.setColor({1.0f, 0.93f, 0.7f, 1.0f});
  const Vector3 n{0, 0, -1};
  for (std::size_t i = 0; i + 1 < count; ++i) {
    const Vector3 a = pulled(points[i]), b = pulled(points[i + 1]);
    const Vector3 along = (b - a).normalized();
    const Vector3 up = Vector3{-along.y, along.x, 0}.normalized() * kLineHalfHeight;
    const std::uint32_t v = out.vertex(a - up, n, {0, 0});
    out.vertex(b - up, n, {1, 0});
    out.vertex(b + up, n, {1, 1});
    out.vertex(a + up, n, {0, 1});
    out.quad(v, v + 1, v + 2, v + 3);
  }
}

} // namespace

void registerStrikeLineMesh() {
  MeshTypes::add("strike line", buildStrikeLine);
}

} // namespace kalimba
