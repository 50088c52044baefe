#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "platform/audio/mix_filter.h"
#include "platform/scene/component.h"
#include "recording/audio_capture.h"

namespace kalimba {

class Mp4Encoder;

// The sound of a video recording: on the listener's object it takes the final mix on the audio
// thread through an AudioCapture and hands it to the encoder once per frame on the main thread.
// Each block is the sound from the clock time of the frame that hands it over on: a recording's
// sound begins with the first block after open(), at the clock's time 0, where its first picture
// is, and goes on without gaps.
class VideoSoundInput : public Component, public MixFilter {
public:
  // Main thread: starts taking the mix for `encoder`.
  void open(std::shared_ptr<Mp4Encoder> encoder);
  // Main thread: blocks that begin after this are not taken. The rest of the recording's sound
  // reaches the encoder through the returned closing, once the audio thread has left the block
  // it may be in (flush()).
  struct Closing {
    std::shared_ptr<AudioCapture> capture;
    AudioCapture::Ticket ticket;
    AudioCapture::Session session = 0;
    std::shared_ptr<Mp4Encoder> encoder;
    // Main thread: true once every sample has gone to the encoder (then the closing is done).
    bool flush();
  };
  Closing close();

  // Called on the audio thread for every block of the mix. Never allocates, locks or waits.
  void filterOnAudioThread(std::span<float> samples, int channels, int sampleRate) override;

protected:
  void onFrame() override;

private:
  std::shared_ptr<AudioCapture> capture_ = std::make_shared<AudioCapture>();
  AudioCapture::Session session_ = 0;
  std::shared_ptr<Mp4Encoder> encoder_;
  std::vector<std::int16_t> values_; // reused every frame
};

} // namespace kalimba
