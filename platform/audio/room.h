#pragma once

#include <array>
#include <span>
#include <vector>

namespace kalimba {

// A small room on the master bus: per channel, parallel damped comb filters into two all-pass
// diffusers, mixed in beside the dry sound. All buffers are made here, so the audio thread only
// reads and writes them.
class Room {
public:
  explicit Room(int sampleRate);

  // Audio thread: adds the room to interleaved stereo in place. `wet` 0 leaves the samples alone
  // and forgets the room's ring, so turning it on again starts from silence.
  void processOnAudioThread(std::span<float> samples, int channels, float wet);

private:
  struct Comb {
    std::vector<float> line;
    size_t at = 0;
    float low = 0; // the damping filter's state
  };
  struct AllPass {
    std::vector<float> line;
    size_t at = 0;
  };
  static constexpr int kCombs = 6;
  static constexpr int kAllPasses = 2;
  std::array<std::array<Comb, kCombs>, 2> combs_;
  std::array<std::array<AllPass, kAllPasses>, 2> allPasses_;
  bool ringing_ = false;
};

} // namespace kalimba
