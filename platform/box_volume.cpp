#include "platform/box_volume.h"

#include <cmath>

#include "platform/physics.h"
#include "platform/scene/scene_object.h"
#include "platform/scene/world.h"

namespace kalimba {

namespace {

// The object's world placement, composed in one walk up the parent chain with the same
// arithmetic as Transform::TransformPoint (which would walk it again for every corner).
struct Pose {
  Vector3 position;
  Quaternion rotation;
  Vector3 scale;

  Vector3 apply(Vector3 local) const { return position + rotation * Vector3::Scale(scale, local); }
};

Pose worldPose(const Transform& t) {
  const Transform* parent = t.parent();
  if (!parent)
    return {t.localPosition(), t.localRotation(), t.localScale()};
  const Pose p = worldPose(*parent);
  return {p.apply(t.localPosition()), p.rotation * t.localRotation(),
          Vector3::Scale(p.scale, t.localScale())};
}

float axis(Vector3 v, int i) {
  return i == 0 ? v.x : (i == 1 ? v.y : v.z);
}

} // namespace

int BoxVolume::layer() const {
  return object().layer();
}

bool BoxVolume::active() const {
  return enabled() && object().activeInHierarchy();
}

Bounds BoxVolume::bounds() const {
  if (!active())
    return {};
  const Pose pose = worldPose(transform());
  const Vector3 half = size * 0.5f;
  Vector3 lo, hi;
  for (int i = 0; i < 8; ++i) {
    const Vector3 corner{center.x + ((i & 1) ? half.x : -half.x),
                         center.y + ((i & 2) ? half.y : -half.y),
                         center.z + ((i & 4) ? half.z : -half.z)};
    const Vector3 w = pose.apply(corner);
    lo = i == 0 ? w : Vector3::Min(lo, w);
    hi = i == 0 ? w : Vector3::Max(hi, w);
  }
  return Bounds::MinMax(lo, hi);
}

bool BoxVolume::IntersectRay(const Ray& ray, float maxDistance, float& distance) const {
  const Pose pose = worldPose(transform());
  if (pose.scale.x == 0.0f || pose.scale.y == 0.0f || pose.scale.z == 0.0f)
    return false; // a flattened box has no inside to enter
  // In the box's own space the ray is still a line with the same parameter, so the slab
  // distances found there are world distances along the unit direction.
  const Quaternion toLocal = pose.rotation.inverse();
  const Vector3 inv{1.0f / pose.scale.x, 1.0f / pose.scale.y, 1.0f / pose.scale.z};
  const Vector3 o = Vector3::Scale(toLocal * (ray.origin - pose.position), inv);
  const Vector3 d = Vector3::Scale(toLocal * ray.direction, inv);
  float enter = -INFINITY, leave = INFINITY;
  for (int i = 0; i < 3; ++i) {
    const float half = std::fabs(axis(size, i)) * 0.5f;
    const float lo = axis(center, i) - half, hi = axis(center, i) + half;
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

} // namespace kalimba
