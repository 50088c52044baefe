#pragma once

#include <cstdint>
#include <limits>
#include <span>
#include <vector>

#include "platform/math/ray.h"
#include "platform/math/vector.h"

namespace kalimba {

class BoxVolume;

// Whether a query reports trigger volumes.
enum class QueryTriggers : std::int32_t { Ignore, Collide };

inline constexpr std::uint32_t kAllLayers = 0xffffffffu;

struct RaycastHit {
  BoxVolume* volume = nullptr; // valid until the volume is destroyed; read it within the frame
  Vector3 point;               // world point where the ray enters the volume
  float distance = 0;          // from the ray's origin to `point`
};

// Ray queries against the box volumes of a world. World state: world.state<Physics>(). Main
// thread only.
class Physics {
public:
  Physics() = default;
  Physics(const Physics&) = delete;
  Physics& operator=(const Physics&) = delete;

  // Writes the hits of `ray` into `hits` and returns how many it wrote: active volumes whose
  // layer is in `layerMask` (bit n: layer n), entered within `maxDistance`, triggers only with
  // QueryTriggers::Collide. Hits come nearest first (equal distances in the order the volumes
  // were enabled); when there are more hits than room in `hits`, the nearest are kept. Allocates
  // nothing. A ray with a zero direction hits nothing.
  int Raycast(const Ray& ray, std::span<RaycastHit> hits,
              float maxDistance = std::numeric_limits<float>::infinity(),
              std::uint32_t layerMask = kAllLayers,
              QueryTriggers triggers = QueryTriggers::Collide) const;

  // The volumes queries look at, in the order they were enabled.
  std::span<BoxVolume* const> volumes() const { return volumes_; }

private:
  friend class BoxVolume;
  void add(BoxVolume& volume);
  void remove(BoxVolume& volume);

  std::vector<BoxVolume*> volumes_;
};

} // namespace kalimba
