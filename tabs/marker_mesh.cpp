#include "tabs/marker_mesh.h"

#include "platform/render/mesh_builder.h"
#include "platform/render/mesh_renderer.h"
#include "platform/render/mesh_types.h"
#include "platform/scene/transform.h"

namespace kalimba {

namespace {

constexpr float kRadius = 2.3f;
constexpr float kRim = 0.45f;
constexpr int kSides = 24;

void buildMarker(const MeshRenderer& r, MeshBuilder& out) {
  const Color color = out.color();
  if (color.a <= 0)
    return;
  const Vector3 at = r.transform().position();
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
