#pragma once

#include <functional>

namespace kalimba {

// How a spatial voice fades with distance from the listener.
enum class RolloffMode : int { Logarithmic = 0, Linear = 1, Custom = 2 };

// A curve of one float as the audio settings use it (custom rolloff, spatial blend, spread,
// reverb zone mix); evaluated on the main thread only.
using AudioCurve = std::function<float(float)>;

struct StereoGains {
  float left = 0.0f;
  float right = 0.0f;
};

// Constant-power pan of a mono source: pan -1 is hard left, 0 is centre (both 1/sqrt 2), +1 hard
// right; left^2 + right^2 = 1 everywhere.
StereoGains MonoPanGains(float pan);

// Balance of a stereo source: the far side is turned down along the constant-power curve and the
// near side stays at full level, so a centred stereo clip passes unchanged.
StereoGains StereoPanGains(float pan);

// Gain at `distance` for a rolloff mode: logarithmic min/distance (1 inside min, held at its max
// distance value beyond max); linear 1 at min to 0 at max; custom the curve of distance/max.
float DistanceGain(RolloffMode mode, float distance, float minDistance, float maxDistance,
                   const AudioCurve& customRolloff);

} // namespace kalimba
