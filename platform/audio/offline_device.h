#pragma once

#include <cstdint>
#include <vector>

#include "platform/audio/audio_device.h"

namespace kalimba {

// Mixes on the calling thread, as much as the elapsed time asks for: headless runs and tests.
// After n steps of the same length the device has mixed exactly floor(n x rate x step) frames
// since that step length began, computed from the step count rather than summed, so no rounding
// builds up over a long render.
class OfflineDevice : public AudioDevice {
public:
  static constexpr int kBlockFrames = 1024;

  // With `keepOutput` the mixed samples are kept for reading back (tests, renders).
  explicit OfflineDevice(bool keepOutput = false);

  void start(AudioCallback& callback) override;
  void stop() override;
  int sampleRate() const override;
  bool threaded() const override { return false; }

  // Mixes up to the time reached after one more step.
  void advance(double step) override;
  // Mixes exactly `frames` more frames.
  void renderFrames(int64_t frames);

  int64_t framesRendered() const { return framesRendered_; }
  // Interleaved stereo, when kept.
  const std::vector<float>& output() const { return output_; }
  void clearOutput() { output_.clear(); }

private:
  AudioCallback* callback_ = nullptr;
  bool keepOutput_;
  std::vector<float> block_;
  std::vector<float> output_;
  int64_t framesRendered_ = 0;
  // Frames mixed before the current step length began, the length, and the steps taken since.
  int64_t baseFrames_ = 0;
  double currentStep_ = -1.0;
  int64_t steps_ = 0;
};

} // namespace kalimba
