#include "tabs/marker_mesh.h"

#include "platform/render/camera.h"
#include "platform/render/mesh_builder.h"
#include "platform/render/mesh_renderer.h"
#include "platform/render/mesh_types.h"
#include "platform/render/render_pass.h"
#include "platform/scene/transform.h"

namespace kalimba {

namespace {

constexpr float kRadius = 2.3f;
constexpr float kRim = 0.45f;
constexpr int kSides = 24;
constexpr float kPullToCamera = 4.0f;

void buildMarker(const MeshRenderer& r, MeshBuilder& out) {
  const Color color = out.color();
  if (color.a <= 0)
    return;
  // Drawn a little towards the camera along its line of sight, so the marker shows over the
  // saddle and tines it passes and still projects where its position does.
  Vector3 at = r.transform().position();
  if (const Camera* camera = mainCamera(r.world())) {
    const Vector3 eye = camera->transform().position();
    const float distance = Vector3::Distance(eye, at);
    if (distance > kPullToCamera * 2)
      at = eye + (at - eye) * ((distance - kPullToCamera) / distance);
  }
  out.setShading(Shading::Unlit);
  // The rim sits a little behind the face, towards the tine, so the face always wins the depth
  // test against it.
  out.setColor({color.r * 0.35f, color.g * 0.35f, color.b * 0.35f, color.a});
  out.disc(at + Vector3{0, 0, 0.05f}, {kRadius + kRim, 0, 0}, {0, kRadius + kRim, 0}, kSides);
  out.setColor(color);
  out.disc(at, {kRadius, 0, 0}, {0, kRadius, 0}, kSides);
}

} // namespace

void registerMarkerMesh() {
  MeshTypes::add("marker", buildMarker);
}

} // namespace kalimba
