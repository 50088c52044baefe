/*
 * Keeps the enabled volumes as unowned pointers in enabling order and tests a ray against them one
 * by one. Volumes register and unregister themselves, and each hit is sorted into the caller's
 * buffer as it is found.
 */
#include "platform/physics.h"

#include <algorithm>

#include "platform/box_volume.h"

namespace kalimba {

void Physics::add(BoxVolume& volume) {
  volumes_.push_back(&volume);
}

void Physics::remove(BoxVolume& volume) {
  // Erase rather than swap, so the tie order of hits stays the order of enabling.
  auto it = std::find(volumes_.begin(), volumes_.end(), &volume);
  if (it != volumes_.end())
    volumes_.erase(it);
}

int Physics::Raycast(const Ray& ray, std::span<RaycastHit> hits, float maxDistance,
                     std::uint32_t layerMask, QueryTriggers triggers) const {
  if (hits.empty())
    return 0;
  const Vector3 direction = ray.direction.normalized();
  if (direction == Vector3::zero())
    return 0;
  // IntersectRay needs a unit direction for its distances to be world lengths.
  const Ray unit{ray.origin, direction};
  const std::size_t capacity = hits.size();
  std::size_t count = 0;
  for (BoxVolume* v : volumes_) {
    if (!v->active() || (v->isTrigger && triggers == QueryTriggers::Ignore))
      continue;
    const int layer = v->layer();
    // The range test comes first because shifting a 32-bit mask by a negative or larger count is
    // undefined.
    if (layer < 0 || layer > 31 || ((layerMask >> layer) & 1u) == 0)
      continue;
    float distance = 0;
    if (!v->IntersectRay(unit, maxDistance, distance))
      continue;
    // Insertion into the caller's buffer keeps it sorted without any scratch storage.
    std::size_t at = count;
    // The strict comparison leaves equal distances in enabling order.
    while (at > 0 && hits[at - 1].distance > distance)
      --at;
    if (at >= capacity)
      continue;
    // When full, the farthest hit falls off: 5 arriving at {3, 7} gives {3, 5}.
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
