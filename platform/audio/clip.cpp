/*
 * Builds immutable clips, trimming the samples to whole frames.
 */
#include "platform/audio/clip.h"

#include <stdexcept>

namespace kalimba {

Clip::Clip(std::string name, int channels, int frequency, std::vector<float> samples)
    : name_(std::move(name)), channels_(channels), frequency_(frequency), frames_(0),
      data_(std::move(samples)) {
  // Checked before the division below, which zero channels would break; the message reads name_
  // because name has been moved from.
  if (channels_ < 1 || frequency_ < 1)
    throw std::invalid_argument("clip \"" + name_ + "\": needs at least one channel and a rate");
  // Integer division drops a partial frame: 7 values in 2 channels give 3 frames, and the resize
  // keeps 6 values.
  frames_ = static_cast<int64_t>(data_.size()) / channels_;
  data_.resize(static_cast<size_t>(frames_ * channels_));
}

std::shared_ptr<const Clip> Clip::Create(std::string name, int channels, int frequency,
                                         std::vector<float> samples) {
  return std::make_shared<const Clip>(std::move(name), channels, frequency, std::move(samples));
}

} // namespace kalimba
