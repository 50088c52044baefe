#pragma once

#include <cmath>
#include <numbers>

namespace kalimba::math {

inline constexpr float kDeg2Rad = std::numbers::pi_v<float> / 180.0f;
inline constexpr float kRad2Deg = 180.0f / std::numbers::pi_v<float>;

constexpr float Clamp(float v, float lo, float hi) {
  return v < lo ? lo : (v > hi ? hi : v);
}
constexpr int Clamp(int v, int lo, int hi) {
  return v < lo ? lo : (v > hi ? hi : v);
}
constexpr float Clamp01(float v) {
  return Clamp(v, 0.0f, 1.0f);
}

// Linear interpolation with t clamped to [0, 1].
constexpr float Lerp(float a, float b, float t) {
  return a + (b - a) * Clamp01(t);
}

// t wrapped into [0, length): t - floor(t / length) * length.
inline float Repeat(float t, float length) {
  float r = t - std::floor(t / length) * length;
  // A tiny negative t rounds up to length itself, which is the start of the loop.
  return r < length ? r : 0.0f;
}

// t bounced between 0 and length: length - |Repeat(t, 2 length) - length|.
inline float PingPong(float t, float length) {
  t = Repeat(t, length * 2.0f);
  return length - std::fabs(t - length);
}

} // namespace kalimba::math
