#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace kalimba {

// A sound in memory: interleaved float PCM at its own sample rate. Clips are shared between the
// voices that play them; once built they do not change, so the audio thread reads them freely.
class Clip {
public:
  // `samples` holds frames x channels interleaved values; a partial last frame is dropped.
  Clip(std::string name, int channels, int frequency, std::vector<float> samples);

  static std::shared_ptr<const Clip> Create(std::string name, int channels, int frequency,
                                            std::vector<float> samples);

  const std::string& name() const { return name_; }
  int channels() const { return channels_; }
  // Sample rate in Hz.
  int frequency() const { return frequency_; }
  // Length in sample frames (one value per channel each).
  int64_t samples() const { return frames_; }
  double length() const { return static_cast<double>(frames_) / frequency_; }
  const float* data() const { return data_.data(); }
  float sample(int64_t frame, int channel) const { return data_[frame * channels_ + channel]; }

private:
  std::string name_;
  int channels_;
  int frequency_;
  int64_t frames_;
  std::vector<float> data_;
};

} // namespace kalimba
