/*
 * Renders on the caller's thread: each step becomes an absolute frame target, and the gap to it is
 * mixed in blocks.
 */
#include "platform/audio/offline_device.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace kalimba {

OfflineDevice::OfflineDevice(bool keepOutput)
    : keepOutput_(keepOutput), block_(static_cast<size_t>(kBlockFrames) * MixFormat::kChannels) {}

void OfflineDevice::start(AudioCallback& callback) {
  stop();
  callback.aboutToStart(MixFormat::kSampleRate, kBlockFrames);
  callback_ = &callback;
}
void OfflineDevice::stop() {
  if (AudioCallback* callback = std::exchange(callback_, nullptr))
    callback->stopped();
}
int OfflineDevice::sampleRate() const {
  return MixFormat::kSampleRate;
}

void OfflineDevice::advance(double step) {
  // A new step length counts afresh from the frames already mixed, so earlier steps are not
  // rescaled.
  if (step != currentStep_) {
    baseFrames_ = framesRendered_;
    currentStep_ = step;
    steps_ = 0;
  }
  ++steps_;
  // At 48000 Hz a step of 0.0101 s is 484.8 frames: targets 484, 969, 1454, so 484, 485, 485 are
  // mixed.
  auto target =
      baseFrames_ +
      static_cast<int64_t>(std::floor(static_cast<double>(steps_) * MixFormat::kSampleRate * step));
  // Direct renderFrames() calls can put the count past the target; steps then mix nothing until
  // the target overtakes it.
  if (target > framesRendered_)
    renderFrames(target - framesRendered_);
}

void OfflineDevice::renderFrames(int64_t frames) {
  while (frames > 0) {
    int n = static_cast<int>(std::min<int64_t>(frames, kBlockFrames));
    std::span<float> out(block_.data(), static_cast<size_t>(n) * MixFormat::kChannels);
    // Without a callback silence is rendered, so the frame count still advances.
    if (callback_)
      callback_->renderOnAudioThread(out);
    else
      std::fill(out.begin(), out.end(), 0.0f);
    if (keepOutput_)
      output_.insert(output_.end(), out.begin(), out.end());
    framesRendered_ += n;
    frames -= n;
  }
}

} // namespace kalimba
