/*
 * Builds an octahedron from an object's box volume and registers it as a mesh type. The builder
 * takes the centres of the six box faces, moves them to world space through the node, and emits a
 * separate triangle for each combination of an x, a y and a z tip.
 */
#include "instrument/gem_mesh.h"

#include <array>

#include "platform/physics/box_volume.h"
#include "platform/render/mesh_builder.h"
#include "platform/render/mesh_renderer.h"
#include "platform/render/mesh_types.h"
#include "platform/scene/scene_object.h"
#include "platform/scene/transform.h"

namespace kalimba {

namespace {

void buildGem(const MeshRenderer& r, MeshBuilder& out) {
  Vector3 size{1, 1, 1};
  Vector3 center{0, 0, 0};
  if (const BoxVolume* box = r.object().getComponent<BoxVolume>()) {
    size = box->size;
    center = box->center;
  }
  const Transform& node = r.transform();
  const Vector3 half = size * 0.5f;
  // The six tips of the stone, on the box's faces: right, left, top, bottom, back, front.
  const std::array<Vector3, 6> tip{
      node.TransformPoint(center + Vector3{half.x, 0, 0}),
      node.TransformPoint(center + Vector3{-half.x, 0, 0}),
      node.TransformPoint(center + Vector3{0, half.y, 0}),
      node.TransformPoint(center + Vector3{0, -half.y, 0}),
      node.TransformPoint(center + Vector3{0, 0, half.z}),
      node.TransformPoint(center + Vector3{0, 0, -half.z}),
  };
  const Vector3 middle = node.TransformPoint(center);
  out.setShading(Shading::Lacquer);
  // Indices into tip come in pairs per axis, so 2 x 2 x 2 picks give the eight faces.
  for (int x : {0, 1})
    for (int y : {2, 3})
      for (int z : {4, 5}) {
        const Vector3 a = tip[static_cast<std::size_t>(x)];
        const Vector3 b = tip[static_cast<std::size_t>(y)];
        const Vector3 c = tip[static_cast<std::size_t>(z)];
        // Flat faces: each keeps its own normal, pointing away from the middle.
        Vector3 normal = Vector3::Cross(b - a, c - a).normalized();
        // The cross product points inward for half the picks. Tips (1,0,0), (0,1,0), (0,0,1) give
        // (1,1,1), outward; with (-1,0,0) first it is (1,-1,-1), against the face's own direction,
        // and gets flipped.
        if (Vector3::Dot(normal, (a + b + c) * (1.0f / 3) - middle) < 0)
          normal = normal * -1.0f;
        out.triangle(out.vertex(a, normal, {0, 0}), out.vertex(b, normal, {1, 0}),
                     out.vertex(c, normal, {0, 1}));
      }
}

} // namespace

void registerGemMesh() {
  MeshTypes::add("gem", buildGem);
}

} // namespace kalimba
