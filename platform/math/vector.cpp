/*
 * Interpolates between vectors, clamping t first and then sharing LerpUnclamped() for the
 * straight-line cases.
 */
#include "platform/math/vector.h"

#include <algorithm>
#include <cmath>

#include "platform/math/mathf.h"

namespace kalimba {

Vector3 Vector3::Lerp(Vector3 a, Vector3 b, float t) {
  return LerpUnclamped(a, b, math::Clamp01(t));
}

Vector3 Vector3::Slerp(Vector3 a, Vector3 b, float t) {
  t = math::Clamp01(t);
  float la = a.magnitude();
  float lb = b.magnitude();
  if (la < 1e-6f || lb < 1e-6f)
    return LerpUnclamped(a, b, t);
  Vector3 na = a / la;
  Vector3 nb = b / lb;
  // Rounding can push the dot product just past 1, where acos gives NaN.
  float d = std::clamp(Dot(na, nb), -1.0f, 1.0f);
  // Near 0 or 180 degrees sin(theta) approaches zero and the weights below would blow up.
  if (std::fabs(d) > 0.999999f)
    return LerpUnclamped(a, b, t);
  float theta = std::acos(d);
  float s = std::sin(theta);
  Vector3 dir = na * (std::sin((1 - t) * theta) / s) + nb * (std::sin(t * theta) / s);
  return dir * (la + (lb - la) * t);
}

} // namespace kalimba
