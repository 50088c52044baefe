/*
 * Computes pan and distance gains as pure functions of their arguments.
 */
#include "platform/audio/spatial.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace kalimba {

StereoGains MonoPanGains(float pan) {
  // Maps -1..1 onto 0..pi/2.
  float angle = (std::clamp(pan, -1.0f, 1.0f) + 1.0f) * (std::numbers::pi_v<float> / 4.0f);
  return {std::cos(angle), std::sin(angle)};
}

StereoGains StereoPanGains(float pan) {
  StereoGains g = MonoPanGains(pan);
  // The factor lifts the centre gain of 0.707 to 1. At pan 0.5 the left gain is about 0.54, while
  // the right, about 1.31, is cut to 1.
  return {std::min(1.0f, g.left * std::numbers::sqrt2_v<float>),
          std::min(1.0f, g.right * std::numbers::sqrt2_v<float>)};
}

float DistanceGain(RolloffMode mode, float distance, float minDistance, float maxDistance,
                   const AudioCurve& customRolloff) {
  minDistance = std::max(minDistance, 0.0f);
  // Must follow the line above: std::clamp below needs its lower bound not to exceed its upper.
  maxDistance = std::max(maxDistance, minDistance);
  switch (mode) {
  case RolloffMode::Logarithmic: {
    float d = std::clamp(distance, minDistance, maxDistance);
    // The test avoids 0/0 when the clamped distance is zero.
    return d > 0.0f ? std::min(1.0f, minDistance / d) : 1.0f;
  }
  case RolloffMode::Linear:
    if (distance <= minDistance)
      return 1.0f;
    if (distance >= maxDistance)
      return 0.0f;
    return (maxDistance - distance) / (maxDistance - minDistance);
  case RolloffMode::Custom:
    if (!customRolloff || maxDistance <= 0.0f)
      return 1.0f;
    return std::max(0.0f, customRolloff(distance / maxDistance));
  }
  return 1.0f;
}

} // namespace kalimba
