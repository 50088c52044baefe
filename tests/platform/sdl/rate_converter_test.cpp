#include "platform/sdl/rate_converter.h"

#include <cmath>
#include <numbers>
#include <vector>

#include <gtest/gtest.h>

namespace kalimba {
namespace {

// A 1 kHz sine at 48000 Hz, the same on both channels, made block by block as the mixer would.
struct SineSource {
  std::int64_t frames = 0;
  static void render(void* context, std::span<float> block) {
    auto* self = static_cast<SineSource*>(context);
    for (std::size_t i = 0; i < block.size() / 2; ++i) {
      const double t = static_cast<double>(self->frames++) / 48000.0;
      const auto v = static_cast<float>(0.5 * std::sin(2 * std::numbers::pi * 1000 * t));
      block[i * 2] = v;
      block[i * 2 + 1] = v;
    }
  }
};

TEST(RateConverterTest, KeepsPitchAndPaceAtOtherRates) {
  for (const int rate : {44100, 96000, 22050}) {
    SCOPED_TRACE(rate);
    RateConverter converter(48000, rate, 256);
    SineSource source;
    // One second, pulled in device-sized pieces of an odd length, so pieces and blocks never
    // line up.
    std::vector<float> piece(2 * 333);
    std::vector<float> out;
    while (out.size() < static_cast<std::size_t>(rate) * 2) {
      converter.pullOnAudioThread(piece, &SineSource::render, &source);
      out.insert(out.end(), piece.begin(), piece.end());
    }
    const double pulled = static_cast<double>(out.size() / 2);
    out.resize(static_cast<std::size_t>(rate) * 2);

    int rising = 0;
    double largestStep = 0;
    for (std::size_t i = 1; i < out.size() / 2; ++i) {
      const float a = out[(i - 1) * 2], b = out[i * 2];
      EXPECT_EQ(out[i * 2], out[i * 2 + 1]);
      if (a < 0 && b >= 0)
        ++rising;
      largestStep = std::max(largestStep, static_cast<double>(std::abs(b - a)));
    }
    EXPECT_NEAR(rising, 1000, 1) << "the pitch is kept";
    // No jump at block or piece seams: a sample moves at most as far as the sine's slope allows.
    EXPECT_LE(largestStep, 0.5 * 2 * std::numbers::pi * 1000 / rate * 1.01);
    // The source is drawn at its own rate, ahead by at most a block and the two frames between
    // which it interpolates.
    EXPECT_NEAR(static_cast<double>(source.frames), pulled * 48000 / rate, 256 + 2);
  }
}

} // namespace
} // namespace kalimba
