#pragma once

#include <cstdint>
#include <vector>

#include "platform/audio/audio_device.h"

namespace kalimba {

// The browser's sound: a Web Audio context at the mix rate with a script node that asks the
// callback for a block whenever the browser needs one. The node's handler runs on the page's
// main thread between animation frames, never inside one, so it is this device's audio thread.
// Browsers start a context only from a user gesture: the bridge resumes it on the first tap,
// click or key. What the node received is kept on the page for the test hook (its peaks over
// the last second, its last two seconds of samples).
class WebAudioDevice final : public AudioDevice {
public:
  explicit WebAudioDevice(int blockFrames = 512);
  ~WebAudioDevice() override;
  WebAudioDevice(const WebAudioDevice&) = delete;
  WebAudioDevice& operator=(const WebAudioDevice&) = delete;

  void start(AudioCallback& callback) override;
  void stop() override;
  int sampleRate() const override { return MixFormat::kSampleRate; }
  bool threaded() const override { return true; }

  // Called by the bridge's node, for every block: the block's interleaved stereo samples.
  const float* renderBlock(int frames);
  // The callback's progress after the last block (the mixer: the plays it has begun to mix).
  std::uint64_t progress() const;

private:
  AudioCallback* callback_ = nullptr;
  int blockFrames_;
  std::vector<float> block_;
};

} // namespace kalimba
