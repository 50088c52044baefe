/*
 * Builds a curve by passing each key through addKey(), which keeps the times sorted and distinct.
 * Evaluate() relies on both to find the two keys around a time and to divide by their distance.
 */
#include "platform/math/curve.h"

#include <algorithm>

namespace kalimba {

Curve::Curve(std::initializer_list<Keyframe> keys) {
  for (const Keyframe& k : keys)
    addKey(k);
}

Curve::Curve(const std::vector<Keyframe>& keys) {
  for (const Keyframe& k : keys)
    addKey(k);
}

Curve Curve::Constant(float value) {
  return Curve{{0, value, 0, 0}};
}

Curve Curve::Linear(float t0, float v0, float t1, float v1) {
  // With t0 == t1 the slope is 0 and the second key replaces the first, leaving the constant v1.
  float slope = t1 != t0 ? (v1 - v0) / (t1 - t0) : 0.0f;
  return Curve{{t0, v0, slope, slope}, {t1, v1, slope, slope}};
}

int Curve::addKey(Keyframe key) {
  auto it = std::lower_bound(keys_.begin(), keys_.end(), key.time,
                             [](const Keyframe& k, float t) { return k.time < t; });
  if (it != keys_.end() && it->time == key.time)
    *it = key;
  else
    it = keys_.insert(it, key);
  return static_cast<int>(it - keys_.begin());
}

float Curve::Evaluate(float t) const {
  if (keys_.empty())
    return 0.0f;
  // Written so that a NaN time also lands on the first key.
  if (!(t > keys_.front().time))
    return keys_.front().value;
  if (t >= keys_.back().time)
    return keys_.back().value;

  // The checks above leave t strictly inside the curve, so `right` has a key before it and is not
  // the end.
  auto right = std::upper_bound(keys_.begin(), keys_.end(), t,
                                [](float v, const Keyframe& k) { return v < k.time; });
  const Keyframe& a = *(right - 1);
  const Keyframe& b = *right;
  float dt = b.time - a.time;
  float s = (t - a.time) / dt;
  float s2 = s * s;
  float s3 = s2 * s;
  float h00 = 2 * s3 - 3 * s2 + 1;
  float h10 = s3 - 2 * s2 + s;
  float h01 = -2 * s3 + 3 * s2;
  float h11 = s3 - s2;
  // Tangents are per unit of time while s runs from 0 to 1, hence the factor dt. For Linear(0, 0,
  // 2, 4) at t = 0.5, s is 0.25 and the terms are 0 + 0.5625 + 0.625 - 0.1875 = 1, on the line.
  return h00 * a.value + h10 * dt * a.outTangent + h01 * b.value + h11 * dt * b.inTangent;
}

} // namespace kalimba
