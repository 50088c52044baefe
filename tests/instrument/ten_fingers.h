#pragma once

#include <array>
#include <cstdint>

#include "platform/input/input.h"

namespace kalimba::testing {

// Ten fingers on ten of the 17 tines in every frame, the set moving on by seven tines a frame:
// each frame seven tines gain a new contact and seven lose theirs. The scenario of the instrument
// frame's allocation test and of its benchmark.
class TenFingers final : public InputSource {
public:
  explicit TenFingers(const std::array<Vector2, 17>& at) : at_(at) {}
  void read(std::uint64_t frameCount, InputFrame& frame) override {
    for (int j = 0; j < 10; ++j) {
      const auto tine = static_cast<std::size_t>((frameCount * 7 + static_cast<unsigned>(j)) % 17);
      frame.addTouch(Touch{static_cast<int>(tine) + 1, at_[tine], TouchPhase::Stationary, 1});
    }
  }

private:
  std::array<Vector2, 17> at_;
};

} // namespace kalimba::testing
