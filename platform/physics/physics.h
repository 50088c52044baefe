#pragma once

#include <cstdint>
#include <limits>
#include <span>
#include <vector>

#include "platform/math/ray.h"
#include "platform/math/vector.h"
#include "platform/physics/box_volume.h"

namespace kalimba {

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

  // While a batch lives, queries read each volume's placement once, at the first query, so many
  // rays in a row cost little: the volumes must not move, turn, scale or change their box until
  // it ends (enabling, disabling and changing layers or triggers is fine). Outside a batch every
  // query reads the transforms afresh. Batches nest.
  class Batch {
  public:
    explicit Batch(Physics& physics);
    ~Batch();
    Batch(const Batch&) = delete;
    Batch& operator=(const Batch&) = delete;

  private:
    Physics* physics_;
  };

  // The placement a live batch read for `volume`, or null outside a batch or before its first
  // query.
  const BoxVolume::Placement* batchedPlacement(const BoxVolume& volume) const;

private:
  friend class BoxVolume;
  void add(BoxVolume& volume);
  void remove(BoxVolume& volume);
  void refreshPlacements() const;

  std::vector<BoxVolume*> volumes_;
  int batchDepth_ = 0;
  mutable bool placementsFresh_ = false;
  // Beside volumes_, within a batch: each placement and its world bounds, a little widened.
  struct Slab {
    Vector3 lo, hi;
  };
  mutable std::vector<BoxVolume::Placement> placements_;
  mutable std::vector<Slab> slabs_;
  // Seen from one ray origin (the camera's, for all rays of a routing pass): each slab wholly in
  // front of it (+z), as the rectangle of its corners' x/z and y/z. A ray from that origin can
  // only enter a slab whose rectangle holds its own direction's ratios.
  struct Sight {
    float uMin, uMax, vMin, vMax;
    bool inFront;
  };
  void refreshSights(Vector3 origin) const;
  mutable std::vector<Sight> sights_;
  mutable Vector3 sightOrigin_;
  mutable bool sightsFresh_ = false;
};

} // namespace kalimba
