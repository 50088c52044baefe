#pragma once

#include <cstddef>

#include "platform/math/bounds.h"
#include "platform/math/ray.h"
#include "platform/math/vector.h"
#include "platform/scene/component.h"
#include "platform/scene/scene_object.h"
#include "platform/scene/transform.h"

namespace kalimba {

// A box-shaped hit volume for ray queries: a box of `size` around `center`, both in the local
// space of its object, so it turns and scales with the object. Its layer is the object's.
// It takes part in queries while it is enabled on an active object. Main thread only.
class BoxVolume : public Component {
public:
  // Declares the type and its fields to the scene-file and clone tables; registerPlatformTypes()
  // calls it once.
  static void registerType();

  Vector3 center;
  Vector3 size = Vector3::one();
  bool isTrigger = false;

  int layer() const { return object().layer(); }
  // Enabled, on an object active in the hierarchy.
  bool active() const { return enabled() && object().activeInHierarchy(); }

  // Axis-aligned world bounds of the box's eight corners; empty (centre and extents zero) when
  // the volume is not active, so callers measuring with it must allow for that.
  Bounds bounds() const;

  // The box as placed in the world now: read in one walk up the parent chain, so that many rays
  // can be tested against it without reading the transforms again.
  struct Placement {
    Vector3 position;             // of the object
    Vector3 rows[3];              // the object's world rotation as a matrix
    Vector3 scale;                // the object's world scale
    Vector3 lo, hi;               // the box in the object's local space
    Vector3 boundsMin, boundsMax; // world bounds
    bool flat = false;            // a zero scale: no inside to enter
  };
  Placement placement() const;
  // The same for the object placed at `pose` (its world pose, known to the caller).
  Placement placement(const Transform::Pose& pose) const;

  // Distance along `ray` (whose direction must be unit length) to where it enters the oriented
  // box, if it does so within `maxDistance`. A ray that starts inside the box does not hit it;
  // one that starts on its surface hits at distance 0. Ignores whether the volume is active.
  bool IntersectRay(const Ray& ray, float maxDistance, float& distance) const {
    return IntersectRay(placement(), ray, maxDistance, distance);
  }
  static bool IntersectRay(const Placement& box, const Ray& ray, float maxDistance,
                           float& distance);

protected:
  void onEnabled() override;
  void onDisabled() override;

private:
  friend class Physics;
  std::size_t physicsIndex_ = static_cast<std::size_t>(-1); // place in Physics::volumes()
};

} // namespace kalimba
