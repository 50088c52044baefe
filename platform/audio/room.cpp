/*
 * Adds a small reverb to an interleaved buffer in place. Construction sizes a zeroed delay line
 * for each comb and all-pass. Processing sums the input, runs it through each side's parallel
 * combs and then its all-passes in series, and adds the result to the dry samples. The lines,
 * positions and filter states carry the tail from one call to the next.
 */
#include "platform/audio/room.h"

#include <algorithm>
#include <cmath>

namespace kalimba {

namespace {

// Delays in milliseconds, mutually prime in samples at common rates; the right channel's are a
// little longer so the two sides decorrelate.
constexpr float kCombMs[] = {25.3f, 26.9f, 29.0f, 30.7f, 32.2f, 33.8f};
constexpr float kAllPassMs[] = {12.6f, 10.0f};
constexpr float kRightSpreadMs = 0.52f;
constexpr float kFeedback = 0.82f;
constexpr float kDamping = 0.25f;
constexpr float kAllPassGain = 0.5f;
// The combs sum to far more than their input; this brings the tail near the dry level.
constexpr float kInputGain = 0.03f;

// At 48000 Hz, 25.3 ms gives 1214 frames. The floor of 1 keeps each line non-empty, since
// processing indexes it without a check.
size_t Frames(float ms, int sampleRate) {
  return std::max<size_t>(1, static_cast<size_t>(ms * 0.001f * static_cast<float>(sampleRate)));
}

} // namespace

Room::Room(int sampleRate) {
  for (int c = 0; c < 2; ++c) {
    float spread = c == 0 ? 0.0f : kRightSpreadMs;
    for (int i = 0; i < kCombs; ++i)
      combs_[c][i].line.assign(Frames(kCombMs[i] + spread, sampleRate), 0.0f);
    for (int i = 0; i < kAllPasses; ++i)
      allPasses_[c][i].line.assign(Frames(kAllPassMs[i] + spread, sampleRate), 0.0f);
  }
}

void Room::processOnAudioThread(std::span<float> samples, int channels, float wet) {
  if (wet <= 0.0f) {
    // The flag limits the clearing to the first dry call after a wet one. Positions may stay put,
    // because a line of zeros sounds the same from any index.
    if (ringing_) {
      for (auto& side : combs_)
        for (Comb& comb : side) {
          std::fill(comb.line.begin(), comb.line.end(), 0.0f);
          comb.low = 0;
        }
      for (auto& side : allPasses_)
        for (AllPass& pass : side)
          std::fill(pass.line.begin(), pass.line.end(), 0.0f);
      ringing_ = false;
    }
    return;
  }
  ringing_ = true;
  const auto stride = static_cast<size_t>(channels);
  const size_t frames = samples.size() / stride;
  for (size_t f = 0; f < frames; ++f) {
    float* frame = &samples[f * stride];
    // Read before either channel is written, so this frame's left reverb does not leak into the
    // right. Mono counts its one sample twice.
    const float input = (frame[0] + frame[stride > 1 ? 1 : 0]) * kInputGain;
    for (size_t c = 0; c < 2 && c < stride; ++c) {
      float out = 0.0f;
      for (Comb& comb : combs_[c]) {
        float delayed = comb.line[comb.at];
        comb.low = delayed * (1.0f - kDamping) + comb.low * kDamping;
        // The old value was taken out above, so what is stored here returns one full line later.
        // The feedback factor is below 1, which makes the tail die away.
        comb.line[comb.at] = input + comb.low * kFeedback;
        comb.at = comb.at + 1 == comb.line.size() ? 0 : comb.at + 1;
        out += delayed;
      }
      for (AllPass& pass : allPasses_[c]) {
        float delayed = pass.line[pass.at];
        float next = out + delayed * kAllPassGain;
        pass.line[pass.at] = next;
        pass.at = pass.at + 1 == pass.line.size() ? 0 : pass.at + 1;
        out = delayed - next * kAllPassGain;
      }
      frame[c] += out * wet;
    }
  }
}

} // namespace kalimba
