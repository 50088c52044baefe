/*
 * Box arithmetic on a centre and half-size: growing a box converts to corners, takes the outer
 * ones and converts back through MinMax().
 */
#pragma once

#include "platform/math/vector.h"

namespace kalimba {

// Axis-aligned box in world space, kept as centre and half-size.
struct Bounds {
  Vector3 center;
  Vector3 extents;

  static constexpr Bounds MinMax(Vector3 min, Vector3 max) {
    // Corners 2 and 6 on an axis give centre 4 and half-size 2.
    return {(min + max) * 0.5f, (max - min) * 0.5f};
  }
  constexpr Vector3 min() const { return center - extents; }
  constexpr Vector3 max() const { return center + extents; }
  constexpr Vector3 size() const { return extents * 2.0f; }
  // True just for the default value; a zero-size box away from the origin is not empty.
  constexpr bool empty() const { return extents == Vector3::zero() && center == Vector3::zero(); }

  constexpr void Encapsulate(Vector3 p) {
    *this = MinMax(Vector3::Min(min(), p), Vector3::Max(max(), p));
  }
  constexpr void Encapsulate(const Bounds& b) {
    *this = MinMax(Vector3::Min(min(), b.min()), Vector3::Max(max(), b.max()));
  }
  constexpr bool Contains(Vector3 p) const {
    Vector3 lo = min(), hi = max();
    return p.x >= lo.x && p.x <= hi.x && p.y >= lo.y && p.y <= hi.y && p.z >= lo.z && p.z <= hi.z;
  }
  constexpr bool operator==(const Bounds&) const = default;
};

} // namespace kalimba
