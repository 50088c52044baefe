#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstdio>
#include <vector>

#include "tests/instrument/shipped_model.h"

namespace kalimba {
namespace {

// Equal temperament, A4 = 440 Hz, of the C major notes the tab numbers name.
double NoteHz(int semitonesFromA4) {
  return 440.0 * std::pow(2.0, semitonesFromA4 / 12.0);
}
const int kSemitones[] = {-9, -7, -5, -4, -2, 0, 2, 3, 5, 7, 8, 10, 12, 14, 15, 17, 19};

void Fft(std::vector<std::complex<double>>& a) {
  const std::size_t n = a.size();
  for (std::size_t i = 1, j = 0; i < n; ++i) {
    std::size_t bit = n >> 1;
    for (; j & bit; bit >>= 1)
      j ^= bit;
    j ^= bit;
    if (i < j)
      std::swap(a[i], a[j]);
  }
  for (std::size_t len = 2; len <= n; len <<= 1) {
    const double angle = -2 * M_PI / static_cast<double>(len);
    const std::complex<double> w(std::cos(angle), std::sin(angle));
    for (std::size_t i = 0; i < n; i += len) {
      std::complex<double> wk(1);
      for (std::size_t k = 0; k < len / 2; ++k) {
        const auto u = a[i + k], v = a[i + k + len / 2] * wk;
        a[i + k] = u + v;
        a[i + k + len / 2] = u - v;
        wk *= w;
      }
    }
  }
}

// The strongest spectral peak between `lo` and `hi` Hz of a Hann-windowed mono segment,
// zero-padded four times, placed between bins by a parabola through the log magnitudes.
double PeakHz(const std::vector<float>& mono, double lo, double hi, int rate) {
  const std::size_t n = mono.size(), padded = 4 * n;
  std::vector<std::complex<double>> a(padded);
  for (std::size_t i = 0; i < n; ++i)
    a[i] = mono[i] *
           (0.5 - 0.5 * std::cos(2 * M_PI * static_cast<double>(i) / static_cast<double>(n - 1)));
  Fft(a);
  const double binHz = static_cast<double>(rate) / static_cast<double>(padded);
  std::size_t best = 0;
  for (auto k = static_cast<std::size_t>(lo / binHz); k <= static_cast<std::size_t>(hi / binHz);
       ++k)
    if (best == 0 || std::abs(a[k]) > std::abs(a[best]))
      best = k;
  const double l = std::log(std::abs(a[best - 1])), c = std::log(std::abs(a[best])),
               r = std::log(std::abs(a[best + 1]));
  return (static_cast<double>(best) + 0.5 * (l - r) / (l - 2 * c + r)) * binHz;
}

class ShippedModelSound : public testing::ShippedModelFixture {};

// Taps every tine once a second through the shipped scene and listens to the mix after each tap.
TEST_F(ShippedModelSound, EveryTineSoundsItsNote) {
  constexpr int kRate = 48000, kFramesPerSecond = 64, kSamplesPerFrame = kRate / kFramesPerSecond;
  constexpr std::size_t kWindow = 16384; // about a third of a second
  constexpr int kSkip = kRate / 50;      // past the strike
  for (int n : {11, 15, 17}) {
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
      const double heard = PeakHz(mono, 150, 1600, kRate);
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
