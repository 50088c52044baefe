#pragma once

#include <cstddef>
#include <span>

namespace kalimba {

// The master bus's headroom and peak limiter. The mix is scaled by a fixed headroom gain; a peak
// envelope of all channels together (instant attack, a short hold, then an exponential release)
// sets a gain that is exactly 1 while the envelope stays below the knee and above it bends the
// level smoothly towards the ceiling, which it never reaches. A single note therefore passes
// untouched but for the headroom, and no chord reaches full scale. There is no look-ahead, so
// nothing is delayed: the first sample of a note leaves in the block that mixed it.
//
// Constructed and configured on the main thread before any block is processed; then
// processOnAudioThread() is called on the audio thread only, one block at a time. It must not
// allocate, lock or log, and it does none of these: its state is a few numbers.
class Limiter {
public:
  struct Settings {
    float headroom = 0.8f; // gain of the whole mix before limiting
    float knee = 0.6f;     // envelope level, after the headroom, where limiting begins
    float ceiling = 0.97f; // bound of every output sample (exclusive)
    float holdSeconds = 0.008f;
    float releaseSeconds = 0.12f;
  };

  explicit Limiter(int sampleRate) : Limiter(sampleRate, Settings{}) {}
  Limiter(int sampleRate, const Settings& settings);

  // Audio thread: limits interleaved samples in place.
  void processOnAudioThread(std::span<float> samples, int channels);

  // The gain the limiter applied to the last frame, headroom included; audio thread (or a test
  // that drives processOnAudioThread() itself).
  float lastGain() const { return lastGain_; }

private:
  // Turns the peak levels of `frames` frames into the envelope at each; true if it passed the knee.
  bool followEnvelope(float* level, size_t frames);
  float gainFor(float envelope) const;

  // Frames between two steps of the release.
  static constexpr int kReleaseStep = 16;

  float headroom_;
  float knee_;
  float range_; // ceiling - knee
  int holdStepCount_;
  float releaseStep_; // envelope factor per release step once the hold is over

  float envelope_ = 0.0f;
  int stepPhase_ = 0;
  int holdSteps_ = 0;
  bool rose_ = false;
  float lastEnvelope_ = 0.0f;
  float lastGain_;
};

} // namespace kalimba
