#include "platform/physics/box_volume.h"

#include <cmath>

#include "platform/data/component_types.h"
#include "platform/math/matrix3.h"
#include "platform/physics/physics.h"
#include "platform/scene/scene_object.h"
#include "platform/scene/world.h"

namespace kalimba {

namespace {

// Rows of the rotation matrix of a unit quaternion: turning a vector then costs nine products.
void rotationRows(Quaternion q, Vector3 (&rows)[3]) {
  const Matrix3 m = Matrix3::FromRotation(q);
  rows[0] = m.rows[0];
  rows[1] = m.rows[1];
  rows[2] = m.rows[2];
}

Vector3 turn(const Vector3 (&rows)[3], Vector3 v) {
  return {Vector3::Dot(rows[0], v), Vector3::Dot(rows[1], v), Vector3::Dot(rows[2], v)};
}

// The inverse turn: the transpose.
Vector3 unturn(const Vector3 (&rows)[3], Vector3 v) {
  return rows[0] * v.x + rows[1] * v.y + rows[2] * v.z;
}

Vector3 place(const BoxVolume::Placement& p, Vector3 local) {
  return p.position + turn(p.rows, Vector3::Scale(p.scale, local));
}

float axis(Vector3 v, int i) {
  return i == 0 ? v.x : (i == 1 ? v.y : v.z);
}

} // namespace

BoxVolume::Placement BoxVolume::placement() const {
  return placement(transform().worldPose());
}

BoxVolume::Placement BoxVolume::placement(const Transform::Pose& pose) const {
  Placement p;
  p.position = pose.position;
  rotationRows(pose.rotation, p.rows);
  p.scale = pose.scale;
  const Vector3 half{std::fabs(size.x) * 0.5f, std::fabs(size.y) * 0.5f, std::fabs(size.z) * 0.5f};
  p.lo = center - half;
  p.hi = center + half;
  // The eight corners spread from the placed centre by the rotated, scaled half sizes; their
  // bounds reach, on each world axis, the sum of the absolute reaches of the three box axes.
  const Vector3 reach = Vector3::Scale(pose.scale, half);
  const Vector3 mid = place(p, center);
  auto extent = [&](const Vector3& row) {
    return std::fabs(row.x * reach.x) + std::fabs(row.y * reach.y) + std::fabs(row.z * reach.z);
  };
  const Vector3 e{extent(p.rows[0]), extent(p.rows[1]), extent(p.rows[2])};
  const Vector3 lo = mid - e, hi = mid + e;
  p.boundsMin = lo;
  p.boundsMax = hi;
  p.flat = pose.scale.x == 0.0f || pose.scale.y == 0.0f || pose.scale.z == 0.0f;
  return p;
}

Bounds BoxVolume::bounds() const {
  if (!active())
    return {};
  // Inside a physics batch nothing moves, so the placement the batch read serves.
  if (const Physics* physics = world().findState<Physics>())
    if (const Placement* p = physics->batchedPlacement(*this))
      return Bounds::MinMax(p->boundsMin, p->boundsMax);
  const Placement p = placement();
  return Bounds::MinMax(p.boundsMin, p.boundsMax);
}

bool BoxVolume::IntersectRay(const Placement& box, const Ray& ray, float maxDistance,
                             float& distance) {
  if (box.flat)
    return false;
  // In the box's own space the ray is still a line with the same parameter, so the slab
  // distances found there are world distances along the unit direction.
  const Vector3 inv{1.0f / box.scale.x, 1.0f / box.scale.y, 1.0f / box.scale.z};
  const Vector3 o = Vector3::Scale(unturn(box.rows, ray.origin - box.position), inv);
  const Vector3 d = Vector3::Scale(unturn(box.rows, ray.direction), inv);
  float enter = -INFINITY, leave = INFINITY;
  for (int i = 0; i < 3; ++i) {
    const float lo = axis(box.lo, i), hi = axis(box.hi, i);
    const float oi = axis(o, i), di = axis(d, i);
    if (di == 0.0f) {
      if (oi < lo || oi > hi)
        return false;
      continue;
    }
    float t1 = (lo - oi) / di, t2 = (hi - oi) / di;
    if (t1 > t2)
      std::swap(t1, t2);
    enter = std::fmax(enter, t1);
    leave = std::fmin(leave, t2);
  }
  if (enter > leave || enter < 0.0f || enter > maxDistance)
    return false;
  distance = enter;
  return true;
}

void BoxVolume::onEnabled() {
  world().state<Physics>().add(*this);
}

void BoxVolume::onDisabled() {
  world().state<Physics>().remove(*this);
}

void BoxVolume::registerType() {
  ComponentTypes::add<BoxVolume>("BoxVolume")
      .field("center", &BoxVolume::center)
      .field("size", &BoxVolume::size)
      .field("isTrigger", &BoxVolume::isTrigger);
}

} // namespace kalimba
