#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <vector>

#include "tests/instrument/shipped_model.h"
#include "tests/support/signal_analysis.h"

namespace kalimba {
namespace {

// Semitones from A4 of the C major notes the tab numbers name.
const int kSemitones[] = {-9, -7, -5, -4, -2, 0,  2,  3,  5,  7, 8,
                          10, 12, 14, 15, 17, 19, 20, 22, 24, 26};

using testing::NoteHz;
using testing::PeakHz;

class ShippedModelSound : public testing::ShippedModelFixture {};

// Taps every tine once a second through the shipped scene and listens to the mix after each tap.
TEST_F(ShippedModelSound, EveryTineSoundsItsNote) {
  constexpr int kRate = 48000, kFramesPerSecond = 64, kSamplesPerFrame = kRate / kFramesPerSecond;
  constexpr std::size_t kWindow = 16384; // about a third of a second
  constexpr int kSkip = kRate / 50;      // past the strike
  for (int n : {8, 10, 11, 15, 17, 21}) {
    resetWorld();
    loadModel(n);
    std::vector<std::uint64_t> tapFrames;
    for (int k = 0; k < n; ++k) {
      tapFrames.push_back(nextFrameNumber());
      tap(onTine(k, 0.7f));
      step(kFramesPerSecond);
    }
    std::vector<int> expected(static_cast<std::size_t>(n));
    for (int k = 0; k < n; ++k)
      expected[static_cast<std::size_t>(k)] = k;
    EXPECT_EQ(played, expected) << n << " tines";

    const std::vector<float>& out = offline->output();
    for (int k = 0; k < n; ++k) {
      // The note starts in the tap's frame, whose samples follow those of the frames before it.
      const std::size_t start =
          static_cast<std::size_t>(tapFrames[static_cast<std::size_t>(k)] - 1) * kSamplesPerFrame +
          kSkip;
      ASSERT_LE(2 * (start + kWindow), out.size());
      std::vector<float> mono(kWindow);
      double sum = 0;
      for (std::size_t i = 0; i < kWindow; ++i) {
        mono[i] = 0.5f * (out[2 * (start + i)] + out[2 * (start + i) + 1]);
        sum += static_cast<double>(mono[i]) * mono[i];
      }
      const double level = 10 * std::log10(sum / kWindow);
      const double note = NoteHz(kSemitones[k]);
      const double heard = PeakHz(mono, 150, 2100, kRate);
      const double error = (heard - note) / note;
      std::printf("kalimba%d tine %2d: note %8.2f Hz, heard %8.2f Hz (%+.3f %%), %6.1f dBFS\n", n,
                  k, note, heard, 100 * error, level);
      EXPECT_LT(std::fabs(error), 0.01) << n << " tines, tine " << k << ": " << heard << " Hz";
      EXPECT_GT(level, -40) << n << " tines, tine " << k;
    }
  }
}

} // namespace
} // namespace kalimba
