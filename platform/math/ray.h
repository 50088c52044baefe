#pragma once

#include "platform/math/vector.h"

namespace kalimba {

// A half-line from `origin` along `direction` (unit length when made by a camera).
struct Ray {
  Vector3 origin;
  Vector3 direction;

  constexpr Vector3 GetPoint(float distance) const { return origin + direction * distance; }
};

} // namespace kalimba
