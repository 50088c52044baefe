#pragma once

#include <span>

namespace kalimba {

// A receiver of the final mix. A component of the listener's object that is one (a recorder)
// receives every block while it is enabled and active; the mixer takes others directly
// (Mixer::setFilters).
class MixFilter {
public:
  // Audio thread, for every block: the interleaved samples, the channel count and the rate. It
  // may change the samples in place; it must not allocate, lock or log.
  virtual void filterOnAudioThread(std::span<float> samples, int channels, int sampleRate) = 0;

protected:
  ~MixFilter() = default;
};

} // namespace kalimba
