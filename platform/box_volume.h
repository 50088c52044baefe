#pragma once

#include "platform/math/bounds.h"
#include "platform/math/ray.h"
#include "platform/math/vector.h"
#include "platform/scene/component.h"

namespace kalimba {

// A box-shaped hit volume for ray queries: a box of `size` around `center`, both in the local
// space of its object, so it turns and scales with the object. Its layer is the object's.
// It takes part in queries while it is enabled on an active object. Main thread only.
class BoxVolume : public Component {
public:
  Vector3 center;
  Vector3 size = Vector3::one();
  bool isTrigger = false;

  int layer() const;
  // Enabled, on an object active in the hierarchy.
  bool active() const;

  // Axis-aligned world bounds of the box's eight corners; empty (centre and extents zero) when
  // the volume is not active, so callers measuring with it must allow for that.
  Bounds bounds() const;

  // Distance along `ray` (whose direction must be unit length) to where it enters the oriented
  // box, if it does so within `maxDistance`. A ray that starts inside the box does not hit it;
  // one that starts on its surface hits at distance 0. Ignores whether the volume is active.
  bool IntersectRay(const Ray& ray, float maxDistance, float& distance) const;

protected:
  void onEnabled() override;
  void onDisabled() override;
};

} // namespace kalimba
