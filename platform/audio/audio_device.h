#pragma once

#include <cstdint>

#include "platform/audio/audio_callback.h"

namespace kalimba {

// Channel layout of the output; the value is the channel count.
enum class SpeakerMode : int { Mono = 1, Stereo = 2 };

// Where the mix goes. A device pulls blocks from the callback it was started with (the mixer), on
// its own thread or, for the offline device, when the frame loop asks it to through advance():
// aboutToStart in start(), then a block at a time, then stopped() in stop().
class AudioDevice {
public:
  virtual ~AudioDevice() = default;
  // Main thread. A device started again stops first. After stop() the device no longer calls
  // the callback.
  virtual void start(AudioCallback& callback) = 0;
  virtual void stop() = 0;
  virtual int sampleRate() const = 0;
  virtual SpeakerMode speakerMode() const { return SpeakerMode::Stereo; }
  // True when blocks are mixed on a thread of the device's own.
  virtual bool threaded() const = 0;
  // Main thread, once per frame in the Audio phase, after the frame's voice changes were flushed
  // to the mixer; `step` is the frame's unscaled time step. A device that mixes on the calling
  // thread mixes the frame's samples here; one with a thread of its own has nothing to do.
  virtual void advance(double step) { (void)step; }
};

} // namespace kalimba
