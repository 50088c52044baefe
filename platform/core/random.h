#pragma once

#include <cstdint>

namespace kalimba {

// The world's seeded random source (xoshiro128+ seeded through splitmix64), so a run repeats.
class Random {
public:
  explicit Random(std::uint64_t seed = 1) { reseed(seed); }

  void reseed(std::uint64_t seed) {
    for (auto& s : state_) {
      seed += 0x9E3779B97F4A7C15ull;
      std::uint64_t z = seed;
      z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
      z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
      s = static_cast<std::uint32_t>(z ^ (z >> 31));
    }
  }

  std::uint32_t next() {
    const std::uint32_t result = state_[0] + state_[3];
    const std::uint32_t t = state_[1] << 9;
    state_[2] ^= state_[0];
    state_[3] ^= state_[1];
    state_[1] ^= state_[2];
    state_[0] ^= state_[3];
    state_[2] ^= t;
    state_[3] = (state_[3] << 11) | (state_[3] >> 21);
    return result;
  }

  // Uniform in [0, 1).
  float value() { return static_cast<float>(next() >> 8) * (1.0f / 16777216.0f); }
  // Uniform in [lo, hi).
  float range(float lo, float hi) { return lo + (hi - lo) * value(); }
  // Uniform integer in [lo, hi); lo when the range is empty.
  int range(int lo, int hi) {
    if (hi <= lo)
      return lo;
    return lo + static_cast<int>(next() % static_cast<std::uint32_t>(hi - lo));
  }

private:
  std::uint32_t state_[4];
};

} // namespace kalimba
