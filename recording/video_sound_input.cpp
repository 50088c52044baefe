#include "recording/video_sound_input.h"

#include <limits>
#include <utility>

#include "platform/video/mp4_encoder.h"

namespace kalimba {

void VideoSoundInput::open(std::shared_ptr<Mp4Encoder> encoder) {
  encoder_ = std::move(encoder);
  values_.reserve(48000);
  // Taken every frame, so the session never holds more than a frame or two of sound. Its first
  // block is the one mixed in this frame, at the clock's time 0, as the first picture is.
  session_ = capture_->open(encoder_->settings().path, std::numeric_limits<std::uint64_t>::max());
}

VideoSoundInput::Closing VideoSoundInput::close() {
  Closing closing{capture_, capture_->close(), std::exchange(session_, 0), std::move(encoder_)};
  return closing;
}

bool VideoSoundInput::Closing::flush() {
  if (!capture->passed(ticket))
    return false;
  std::vector<std::int16_t> values;
  capture->take(session, values);
  encoder->addAudio(values);
  (void)capture->finish(session, 0);
  return true;
}

void VideoSoundInput::filterOnAudioThread(std::span<float> samples, int, int sampleRate) {
  capture_->append(samples, sampleRate);
}

void VideoSoundInput::onFrame() {
  if (!encoder_)
    return;
  values_.clear();
  capture_->take(session_, values_);
  encoder_->addAudio(values_);
}

} // namespace kalimba
