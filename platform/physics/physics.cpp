#include "platform/physics/physics.h"

#include <algorithm>
#include <limits>

#include "platform/physics/box_volume.h"
#include "platform/scene/scene_object.h"
#include "platform/scene/transform.h"

namespace kalimba {

namespace {

// A ray prepared for many bounds tests: 1 / direction, with a zero component replaced by a huge
// finite value so that no test meets 0 x infinity.
struct QuickRay {
  Vector3 origin, inverse;
  bool negX, negY, negZ;

  explicit QuickRay(const Ray& r) : origin(r.origin) {
    auto inv = [](float d) { return d != 0.0f ? 1.0f / d : 1e30f; };
    inverse = {inv(r.direction.x), inv(r.direction.y), inv(r.direction.z)};
    negX = inverse.x < 0;
    negY = inverse.y < 0;
    negZ = inverse.z < 0;
  }
};

// Whether the ray may enter the box within `maxDistance`: false means it surely does not.
template <class Box> bool mayHit(const Box& b, const QuickRay& r, float maxDistance) {
  float enter = 0, leave = maxDistance;
  auto slab = [&](float lo, float hi, float o, float inv, bool neg) {
    const float t1 = ((neg ? hi : lo) - o) * inv, t2 = ((neg ? lo : hi) - o) * inv;
    enter = t1 > enter ? t1 : enter;
    leave = t2 < leave ? t2 : leave;
  };
  slab(b.lo.x, b.hi.x, r.origin.x, r.inverse.x, r.negX);
  slab(b.lo.y, b.hi.y, r.origin.y, r.inverse.y, r.negY);
  slab(b.lo.z, b.hi.z, r.origin.z, r.inverse.z, r.negZ);
  return enter <= leave;
}

} // namespace

void Physics::add(BoxVolume& volume) {
  volume.physicsIndex_ = volumes_.size();
  volumes_.push_back(&volume);
  placementsFresh_ = false;
}

void Physics::remove(BoxVolume& volume) {
  // Erase rather than swap, so the tie order of hits stays the order of enabling.
  auto it = std::find(volumes_.begin(), volumes_.end(), &volume);
  if (it != volumes_.end()) {
    it = volumes_.erase(it);
    for (; it != volumes_.end(); ++it)
      (*it)->physicsIndex_ = static_cast<std::size_t>(it - volumes_.begin());
  }
  volume.physicsIndex_ = static_cast<std::size_t>(-1);
  placementsFresh_ = false;
}

const BoxVolume::Placement* Physics::batchedPlacement(const BoxVolume& volume) const {
  const std::size_t i = volume.physicsIndex_;
  if (batchDepth_ == 0 || !placementsFresh_ || i >= placements_.size() || volumes_[i] != &volume)
    return nullptr;
  return &placements_[i];
}

Physics::Batch::Batch(Physics& physics) : physics_(&physics) {
  if (physics_->batchDepth_++ == 0)
    physics_->placementsFresh_ = false;
}

Physics::Batch::~Batch() {
  --physics_->batchDepth_;
}

void Physics::refreshPlacements() const {
  // Keeps its capacity from batch to batch, so a warm batch allocates nothing.
  placements_.resize(volumes_.size());
  slabs_.resize(volumes_.size());
  // Volumes of one parent (a tine's proxies) come one after the other: its pose is composed once.
  const Transform* lastParent = nullptr;
  Transform::Pose parentPose;
  for (std::size_t i = 0; i < volumes_.size(); ++i) {
    const Transform& t = volumes_[i]->transform();
    const Transform* parent = t.parent();
    Transform::Pose pose{t.localPosition(), t.localRotation(), t.localScale()};
    if (parent) {
      if (parent != lastParent) {
        parentPose = parent->worldPose();
        lastParent = parent;
      }
      pose = parentPose.Child(t);
    }
    const BoxVolume::Placement& p = placements_[i] = volumes_[i]->placement(pose);
    // Widened so that rounding never turns a grazing hit into a miss.
    const Vector3 slack = (p.boundsMax - p.boundsMin) * 1e-4f + Vector3::one() * 1e-4f;
    slabs_[i] = Slab{p.boundsMin - slack, p.boundsMax + slack};
  }
  placementsFresh_ = true;
  sightsFresh_ = false;
}

void Physics::refreshSights(Vector3 origin) const {
  sights_.resize(slabs_.size());
  for (std::size_t i = 0; i < slabs_.size(); ++i) {
    const Slab& b = slabs_[i];
    Sight& s = sights_[i];
    s.inFront = b.lo.z - origin.z > 0.0f;
    if (!s.inFront)
      continue;
    // Every point of the box projects inside the rectangle of its corners' projections.
    s.uMin = s.vMin = std::numeric_limits<float>::infinity();
    s.uMax = s.vMax = -std::numeric_limits<float>::infinity();
    for (int c = 0; c < 8; ++c) {
      const Vector3 p{(c & 1 ? b.hi.x : b.lo.x) - origin.x, (c & 2 ? b.hi.y : b.lo.y) - origin.y,
                      (c & 4 ? b.hi.z : b.lo.z) - origin.z};
      const float u = p.x / p.z, v = p.y / p.z;
      s.uMin = std::min(s.uMin, u);
      s.uMax = std::max(s.uMax, u);
      s.vMin = std::min(s.vMin, v);
      s.vMax = std::max(s.vMax, v);
    }
  }
  sightOrigin_ = origin;
  sightsFresh_ = true;
}

int Physics::Raycast(const Ray& ray, std::span<RaycastHit> hits, float maxDistance,
                     std::uint32_t layerMask, QueryTriggers triggers) const {
  if (hits.empty())
    return 0;
  const Vector3 direction = ray.direction.normalized();
  if (direction == Vector3::zero())
    return 0;
  const Ray unit{ray.origin, direction};
  const std::size_t capacity = hits.size();
  const QuickRay quick(unit);
  const bool batched = batchDepth_ > 0;
  if (batched && !placementsFresh_)
    refreshPlacements();
  // Rays from one origin ahead (+z) are first told apart by direction alone: a few comparisons
  // a volume instead of a slab test.
  const bool bySight = batched && unit.direction.z > 0.0f;
  if (bySight && (!sightsFresh_ || !(sightOrigin_ == unit.origin)))
    refreshSights(unit.origin);
  const float dirU = bySight ? unit.direction.x / unit.direction.z : 0.0f;
  const float dirV = bySight ? unit.direction.y / unit.direction.z : 0.0f;
  std::size_t count = 0;
  for (std::size_t index = 0; index < volumes_.size(); ++index) {
    if (bySight) {
      const Sight& s = sights_[index];
      if (s.inFront && (dirU < s.uMin || dirU > s.uMax || dirV < s.vMin || dirV > s.vMax))
        continue;
    }
    // The bounds test comes first: most volumes are far from the ray.
    if (batched && !mayHit(slabs_[index], quick, maxDistance))
      continue;
    BoxVolume* v = volumes_[index];
    if (!v->active() || (v->isTrigger && triggers == QueryTriggers::Ignore))
      continue;
    const int layer = v->layer();
    if (layer < 0 || layer > 31 || ((layerMask >> layer) & 1u) == 0)
      continue;
    float distance = 0;
    const bool hit = batched
                         ? BoxVolume::IntersectRay(placements_[index], unit, maxDistance, distance)
                         : v->IntersectRay(unit, maxDistance, distance);
    if (!hit)
      continue;
    // Insertion into the caller's buffer keeps it sorted without any scratch storage.
    std::size_t at = count;
    while (at > 0 && hits[at - 1].distance > distance)
      --at;
    if (at >= capacity)
      continue;
    const std::size_t last = count < capacity ? count : capacity - 1;
    for (std::size_t i = last; i > at; --i)
      hits[i] = hits[i - 1];
    hits[at] = RaycastHit{v, unit.GetPoint(distance), distance};
    if (count < capacity)
      ++count;
  }
  return static_cast<int>(count);
}

} // namespace kalimba
