#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>

#include "platform/audio/audio_device.h"

namespace kalimba {

class RateConverter;

// No sound card could be had: none present, or it failed to open. The message is one line.
struct AudioDeviceError : std::runtime_error {
  using runtime_error::runtime_error;
};

// The desktop's sound card through SDL: 48000 Hz float stereo asked for, with a buffer of
// `bufferFrames` frames. The device's callback (the mixer) runs inside SDL's audio callback, in
// blocks of at most bufferFrames(); when the card insists on another rate the final mix (after
// the filters, which always see the mix's rate) goes through a rate converter made when the
// device opens, so the callback allocates nothing.
class SdlAudioDevice final : public AudioDevice {
public:
  // Throws AudioDeviceError naming SDL's reason.
  explicit SdlAudioDevice(int bufferFrames = 256);
  ~SdlAudioDevice() override;
  SdlAudioDevice(const SdlAudioDevice&) = delete;
  SdlAudioDevice& operator=(const SdlAudioDevice&) = delete;

  void start(AudioCallback& callback) override;
  void stop() override;
  // The mix's rate, which the filters see; the card's own is outputRate().
  int sampleRate() const override;
  bool threaded() const override { return true; }

  int outputRate() const { return outputRate_; }
  int bufferFrames() const { return bufferFrames_; }
  // SDL's name of the audio driver in use ("pulseaudio", "dummy", ...).
  std::string driverName() const;
  // Callbacks run so far; any thread.
  std::uint64_t callbacks() const;

  // One callback, for timing the device: when it began and ended, on SDL's performance counter
  // (sdlSecondsOfCounter), the processor time its thread spent in it (which leaves out time the
  // thread was kept waiting for a processor; 0 where the system has no such clock), and the
  // callback's progress() by its end (the mixer's: the plays it had begun to mix).
  struct CallbackRecord {
    std::uint64_t begin = 0, end = 0;
    std::uint64_t cpuNanoseconds = 0;
    std::uint64_t playsStarted = 0;
  };
  // From now on every callback leaves a record in a queue of `capacity`, which the main thread
  // drains with takeRecord(); a callback that finds it full counts in recordsDropped() instead.
  // Main thread; the queue is made here, so the callback only fills it.
  void recordCallbacks(std::size_t capacity);
  bool takeRecord(CallbackRecord& out);
  std::uint64_t recordsDropped() const;

  struct State;

private:
  std::unique_ptr<State> state_;
  std::uint32_t device_ = 0;
  int outputRate_ = 0;
  int bufferFrames_ = 0;
};

} // namespace kalimba
