#include "platform/audio/limiter.h"

#include <algorithm>
#include <cmath>

namespace kalimba {

Limiter::Limiter(int sampleRate, const Settings& settings)
    : headroom_(settings.headroom), knee_(settings.knee),
      range_(std::max(settings.ceiling - settings.knee, 1e-6f)),
      holdStepCount_(static_cast<int>(
          std::lround(settings.holdSeconds * static_cast<float>(sampleRate) / kReleaseStep))),
      releaseStep_(static_cast<float>(
          std::exp(-kReleaseStep / (static_cast<double>(settings.releaseSeconds) * sampleRate)))),
      lastGain_(settings.headroom) {}

void Limiter::processOnAudioThread(std::span<float> samples, int channels) {
  if (channels <= 0)
    return;
  const auto stride = static_cast<size_t>(channels);
  const size_t frames = samples.size() / stride;
  // In chunks whose peaks and gains fit on the stack.
  constexpr size_t kChunk = 256;
  float level[kChunk];
  for (size_t begin = 0; begin < frames; begin += kChunk) {
    const size_t n = std::min(kChunk, frames - begin);
    float* s = samples.data() + begin * stride;
    if (stride == 2) {
      for (size_t i = 0; i < n; ++i)
        level[i] = std::max(std::fabs(s[2 * i]), std::fabs(s[2 * i + 1])) * headroom_;
    } else {
      for (size_t i = 0; i < n; ++i) {
        float peak = 0.0f;
        for (size_t c = 0; c < stride; ++c)
          peak = std::max(peak, std::fabs(s[i * stride + c]));
        level[i] = peak * headroom_;
      }
    }
    if (!followEnvelope(level, n)) {
      // The envelope stayed below the knee: the headroom alone.
      for (size_t i = 0; i < n * stride; ++i)
        s[i] *= headroom_;
      lastGain_ = headroom_;
      lastEnvelope_ = level[n - 1];
      continue;
    }
    // The envelope is flat between rises and release steps: work the gain out only where it moves.
    float envelope = lastEnvelope_;
    float gain = lastGain_;
    for (size_t i = 0; i < n; ++i) {
      if (level[i] != envelope) {
        envelope = level[i];
        gain = gainFor(envelope);
      }
      level[i] = gain;
    }
    lastEnvelope_ = envelope;
    if (stride == 2) {
      for (size_t i = 0; i < n; ++i) {
        s[2 * i] *= level[i];
        s[2 * i + 1] *= level[i];
      }
    } else {
      for (size_t i = 0; i < n; ++i)
        for (size_t c = 0; c < stride; ++c)
          s[i * stride + c] *= level[i];
    }
    lastGain_ = level[n - 1];
  }
}

float Limiter::gainFor(float envelope) const {
  if (envelope <= knee_)
    return headroom_;
  // Slope 1 at the knee, approaching the ceiling from below; every sample of a frame is at most
  // the envelope, so none leaves at or above the ceiling.
  const float u = (envelope - knee_) / range_;
  const float bent = knee_ + range_ * u / std::sqrt(1.0f + u * u);
  return headroom_ * bent / envelope;
}

bool Limiter::followEnvelope(float* level, size_t frames) {
  float envelope = envelope_;
  bool above = false;
  for (size_t i = 0; i < frames; ++i) {
    // Instant attack: the envelope is never below the frame's peak.
    rose_ |= level[i] > envelope;
    envelope = std::max(envelope, level[i]);
    level[i] = envelope;
    above |= envelope > knee_;
    if (++stepPhase_ < kReleaseStep)
      continue;
    // Release in small steps rather than every frame, so the gain between steps stays put. The
    // hold bridges the dips between the crests of a tone, so the gain does not move within each
    // cycle. Below the knee the envelope's value changes nothing: dropping it there keeps the
    // release out of denormals.
    stepPhase_ = 0;
    if (rose_) {
      holdSteps_ = holdStepCount_;
    } else if (holdSteps_ > 0) {
      --holdSteps_;
    } else {
      envelope *= releaseStep_;
      if (envelope < knee_)
        envelope = 0.0f;
    }
    rose_ = false;
  }
  envelope_ = envelope;
  return above;
}

} // namespace kalimba
