#pragma once

#include <cstddef>
#include <span>
#include <vector>

namespace kalimba {

// Feeds a device whose rate is not the mixer's: pulls stereo blocks at the source rate from a
// render function and interpolates them (linear) to the output rate. Everything is allocated up
// front, so pull() may run in an audio callback.
class RateConverter {
public:
  // Fills `block` (interleaved stereo) with the next source frames.
  using Render = void (*)(void* context, std::span<float> block);

  RateConverter(int sourceRate, int outputRate, int blockFrames);

  // Fills `out` (interleaved stereo) at the output rate; runs on the audio thread, and `render`
  // with it.
  void pullOnAudioThread(std::span<float> out, Render render, void* context);

  int sourceRate() const { return sourceRate_; }
  int outputRate() const { return outputRate_; }

private:
  void nextFrameOnAudioThread(Render render, void* context);

  int sourceRate_;
  int outputRate_;
  double step_;
  std::vector<float> block_;
  std::size_t read_ = 0; // next frame of block_ to take
  std::size_t frames_ = 0;
  float previous_[2] = {0, 0};
  float current_[2] = {0, 0};
  double fraction_ = 0;
  bool primed_ = false;
};

} // namespace kalimba
