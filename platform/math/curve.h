#pragma once

#include <initializer_list>
#include <vector>

namespace kalimba {

// One edited point of a curve. Tangents are slopes (value per unit of time): inTangent on the
// side before the key, outTangent on the side after it.
struct Keyframe {
  float time = 0, value = 0, inTangent = 0, outTangent = 0;

  constexpr bool operator==(const Keyframe&) const = default;
};

// A function of one float, edited as keyframes kept sorted by time. Between two keys it is the
// cubic Hermite spline of their values and facing tangents; outside the keys it holds the first or
// last value. One key gives a constant, no key gives 0.
class Curve {
public:
  Curve() = default;
  Curve(std::initializer_list<Keyframe> keys);
  explicit Curve(const std::vector<Keyframe>& keys);

  static Curve Constant(float value);
  // Straight line through (t0, v0) and (t1, v1), held flat beyond them.
  static Curve Linear(float t0, float v0, float t1, float v1);

  // Inserts in time order and returns the key's index. A key at the time of an existing one
  // replaces it, since two values at one time leave no interval to interpolate over.
  int addKey(Keyframe key);
  int addKey(float time, float value) { return addKey(Keyframe{time, value, 0, 0}); }
  const std::vector<Keyframe>& keys() const { return keys_; }

  float Evaluate(float t) const;

  bool operator==(const Curve&) const = default;

private:
  std::vector<Keyframe> keys_;
};

} // namespace kalimba
