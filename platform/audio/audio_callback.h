#pragma once

#include <cstdint>
#include <span>

namespace kalimba {

// The engine's mix format: what a device asks its callback for, whatever the card plays (a
// device at another rate converts after the callback).
struct MixFormat {
  static constexpr int kSampleRate = 48000;
  static constexpr int kChannels = 2;
};

// What an audio device drives: the mixer, or anything else that makes blocks of sound. A device
// calls aboutToStart once before its first block, renderOnAudioThread for every block, then
// stopped once after its last, so a host can plug in any device (a sound card, the browser's
// audio, a file) without the engine knowing which.
class AudioCallback {
public:
  // On the thread that starts the device (the main thread), before the first block: the rate of
  // the blocks and the most frames one block will have (the offline device's blocks follow the
  // frame step, up to that).
  virtual void aboutToStart(int sampleRate, int maxBlockFrames) = 0;
  // Audio thread, for every block: fills `out`, interleaved stereo, frames x 2 values. Must not
  // allocate, lock or log.
  virtual void renderOnAudioThread(std::span<float> out) = 0;
  // On the thread that stops the device (the main thread), once no block runs any more.
  virtual void stopped() = 0;
  // Any thread: how far the callback's work has come, as a count it defines (the mixer: the plays
  // it has begun to mix), for a device that times its blocks to note with each.
  virtual std::uint64_t progress() const { return 0; }

protected:
  ~AudioCallback() = default;
};

} // namespace kalimba
