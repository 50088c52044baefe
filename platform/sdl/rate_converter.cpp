/*
 * Resamples by moving a fractional position between two neighbouring source frames, previous_ and
 * current_, and taking the next frame from the rendered block whenever the position passes a whole
 * one.
 */
#include "platform/sdl/rate_converter.h"

namespace kalimba {

RateConverter::RateConverter(int sourceRate, int outputRate, int blockFrames)
    : sourceRate_(sourceRate), outputRate_(outputRate),
      step_(static_cast<double>(sourceRate) / static_cast<double>(outputRate)),
      block_(static_cast<std::size_t>(blockFrames) * 2) {}

void RateConverter::nextFrameOnAudioThread(Render render, void* context) {
  if (read_ == frames_) {
    render(context, block_);
    frames_ = block_.size() / 2;
    read_ = 0;
  }
  previous_[0] = current_[0];
  previous_[1] = current_[1];
  current_[0] = block_[read_ * 2];
  current_[1] = block_[read_ * 2 + 1];
  ++read_;
}

void RateConverter::pullOnAudioThread(std::span<float> out, Render render, void* context) {
  if (!primed_) {
    nextFrameOnAudioThread(render, context);
    nextFrameOnAudioThread(render, context);
    primed_ = true;
  }
  const std::size_t frames = out.size() / 2;
  for (std::size_t i = 0; i < frames; ++i) {
    const auto t = static_cast<float>(fraction_);
    out[i * 2] = previous_[0] + (current_[0] - previous_[0]) * t;
    out[i * 2 + 1] = previous_[1] + (current_[1] - previous_[1]) * t;
    // From 48000 to 96000 step_ is 0.5: outputs fall at fractions 0 and 0.5, then one frame is
    // taken. From 48000 to 24000 it is 2, and the loop takes two frames per output.
    fraction_ += step_;
    while (fraction_ >= 1) {
      fraction_ -= 1;
      nextFrameOnAudioThread(render, context);
    }
  }
}

} // namespace kalimba
