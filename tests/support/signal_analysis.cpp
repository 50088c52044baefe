/*
 * Measures pitch, loudness and note starts in mono audio, so that tests can check sound by
 * numbers. PeakHz windows and pads the samples, runs them through Fft and refines the strongest
 * bin, while LevelDbfs and Onsets both rest on energy, the mean square of a range. The functions
 * keep no state between calls.
 */
#include "tests/support/signal_analysis.h"

#include <cmath>
#include <complex>
#include <numbers>

namespace kalimba::testing {

namespace {

constexpr double kPi = std::numbers::pi;

// In-place radix-2 transform; the size must be a power of two, which PeakHz ensures by doubling
// its padding.
void Fft(std::vector<std::complex<double>>& a) {
  const std::size_t n = a.size();
  // Bit-reversed reordering: for n = 8, j runs 0, 4, 2, 6, 1, 5, 3, 7, and i < j swaps each pair
  // once.
  for (std::size_t i = 1, j = 0; i < n; ++i) {
    std::size_t bit = n >> 1;
    for (; j & bit; bit >>= 1)
      j ^= bit;
    j ^= bit;
    if (i < j)
      std::swap(a[i], a[j]);
  }
  for (std::size_t len = 2; len <= n; len <<= 1) {
    const double angle = -2 * kPi / static_cast<double>(len);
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

double energy(std::span<const float> mono, std::size_t from, std::size_t count) {
  double sum = 0;
  for (std::size_t i = from; i < from + count && i < mono.size(); ++i)
    sum += static_cast<double>(mono[i]) * mono[i];
  return sum / static_cast<double>(count);
}

} // namespace

double NoteHz(int semitonesFromA4) {
  return 440.0 * std::pow(2.0, semitonesFromA4 / 12.0);
}

double PeakHz(std::span<const float> mono, double lo, double hi, int rate) {
  std::size_t padded = 1;
  while (padded < 4 * mono.size())
    padded <<= 1;
  std::vector<std::complex<double>> a(padded);
  const std::size_t n = mono.size();
  for (std::size_t i = 0; i < n; ++i)
    a[i] = mono[i] *
           (0.5 - 0.5 * std::cos(2 * kPi * static_cast<double>(i) / static_cast<double>(n - 1)));
  Fft(a);
  const double binHz = static_cast<double>(rate) / static_cast<double>(padded);
  // 0 stands for no bin chosen yet. The parabola below reads both neighbours of best, so the range
  // must stay inside the spectrum.
  std::size_t best = 0;
  for (auto k = static_cast<std::size_t>(lo / binHz); k <= static_cast<std::size_t>(hi / binHz);
       ++k)
    if (best == 0 || std::abs(a[k]) > std::abs(a[best]))
      best = k;
  const double l = std::log(std::abs(a[best - 1])), c = std::log(std::abs(a[best])),
               r = std::log(std::abs(a[best + 1]));
  // With logs 1, 3, 2 the offset is 0.5 x -1 / -3, about 0.17 bin towards the louder neighbour.
  return (static_cast<double>(best) + 0.5 * (l - r) / (l - 2 * c + r)) * binHz;
}

double LevelDbfs(std::span<const float> mono) {
  // The tiny addend keeps silence finite, at -300 dB.
  return 10 * std::log10(energy(mono, 0, mono.size()) + 1e-30);
}

std::vector<double> Onsets(std::span<const float> mono, int rate, double rise, double floorDbfs,
                           double gap) {
  // At 48000 Hz the window is 240 samples and the loop moves on by 48, which is 1 ms.
  const auto window = static_cast<std::size_t>(rate / 200); // 5 ms
  const double floor = std::pow(10.0, floorDbfs / 10.0);
  std::vector<double> onsets;
  for (std::size_t at = 4 * window; at + window <= mono.size(); at += window / 5) {
    const double now = energy(mono, at, window);
    const double before = energy(mono, at - 4 * window, 4 * window);
    if (now < floor || now < rise * before)
      continue;
    const double t = static_cast<double>(at) / rate;
    if (onsets.empty() || t - onsets.back() > gap)
      onsets.push_back(t);
  }
  return onsets;
}

} // namespace kalimba::testing
