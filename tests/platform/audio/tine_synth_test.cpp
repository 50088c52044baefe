/*
 * Measures the sound of the clips TineSynth makes instead of comparing stored samples. A stretch
 * of clip is shaped by a Hann window and passed through Fft; SpectrumOf keeps the result as bins
 * in which Spectrum::peak finds pitches and levels, while Centroid boils it down to one brightness
 * figure. SixtyDecibelFall stays in the time domain and works on the loudness of short windows.
 * The tests compare these figures with equal-tempered pitches, with fixed ranges or between two
 * clips.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <numbers>
#include <vector>

#include "platform/audio/tine_synth.h"

namespace kalimba {
namespace {

TineNote Note(const char* name, float brightness = 0.5f, std::optional<float> decay = {}) {
  TineNote n;
  n.note = name;
  n.brightness = brightness;
  n.decay = decay;
  return n;
}

// MIDI note 69 is the 440 Hz reference and 12 steps double the frequency: 60 gives 440 *
// 2^(-9/12), about 261.63 Hz.
double EqualTempered(int midi) {
  return 440.0 * std::pow(2.0, (midi - 69) / 12.0);
}

TEST(TineSynth, NoteNamesToFrequency) {
  struct Case {
    const char* name;
    // Octave o starts at 12 * (o + 1), so C4 is 60, B-1 is 0 + 11 = 11 and C10 is 12 * 11 = 132.
    int midi;
  } cases[] = {{"A4", 69},  {"C4", 60}, {"E6", 88},  {"F#5", 78},
               {"Bb3", 58}, {"c5", 72}, {"B-1", 11}, {"C10", 132}};
  for (const Case& c : cases) {
    auto f = TineSynth::NoteFrequency(c.name);
    ASSERT_TRUE(f) << c.name;
    EXPECT_NEAR(*f, EqualTempered(c.midi), 1e-9) << c.name;
  }
  for (const char* bad : {"", "H4", "C", "4", "C#", "Cx4", "C4 ", "C123"})
    EXPECT_FALSE(TineSynth::NoteFrequency(bad)) << bad;
  EXPECT_THROW(TineSynth::MakeClip(Note("Q4")), std::invalid_argument);
}

// In-place radix-2 transform; the size is a power of two.
void Fft(std::vector<std::complex<double>>& a) {
  const size_t n = a.size();
  // Puts the input in bit-reversed order, which the merging passes below rely on. j is i with its
  // bits mirrored: for n = 8 it runs 4, 2, 6, 1, 5, 3, 7.
  for (size_t i = 1, j = 0; i < n; ++i) {
    size_t bit = n >> 1;
    // Adds one to j from the top bit down: leading ones are cleared as the carry moves on, then
    // the first zero is set.
    for (; j & bit; bit >>= 1)
      j ^= bit;
    j ^= bit;
    // Each pair is met twice, once from either side; swapping only when i < j keeps the second
    // meeting from undoing the first.
    if (i < j)
      std::swap(a[i], a[j]);
  }
  // Each pass joins neighbouring transforms of len / 2 points into one of len points, so the
  // passes must run from short to long.
  for (size_t len = 2; len <= n; len <<= 1) {
    std::complex<double> w = std::polar(1.0, -2.0 * std::numbers::pi / static_cast<double>(len));
    for (size_t i = 0; i < n; i += len) {
      std::complex<double> u(1.0, 0.0);
      for (size_t k = 0; k < len / 2; ++k) {
        std::complex<double> x = a[i + k], y = a[i + k + len / 2] * u;
        a[i + k] = x + y;
        a[i + k + len / 2] = x - y;
        u *= w;
      }
    }
  }
}

struct Spectrum {
  std::vector<double> magnitude;
  double binHz;

  // The strongest peak between two frequencies, refined by a parabola through the log
  // magnitudes of its bin and the two beside it.
  std::pair<double, double> peak(double fromHz, double toHz) const {
    // The range is cut to whole bins. The bin before lo and the bin after hi must exist, because
    // the refinement reads both neighbours of the peak.
    auto lo = static_cast<size_t>(fromHz / binHz), hi = static_cast<size_t>(toHz / binHz);
    size_t best = lo;
    for (size_t k = lo; k <= hi; ++k)
      if (magnitude[k] > magnitude[best])
        best = k;
    double a = std::log(magnitude[best - 1]), b = std::log(magnitude[best]),
           c = std::log(magnitude[best + 1]);
    // The top of the parabola, in bins from best: equal neighbours give 0, and logs of 1, 3, 2
    // give 0.5 * -1 / -3, about 0.17 towards the louder side. Only the frequency is refined; the
    // level returned is that of the bin itself.
    double offset = 0.5 * (a - c) / (a - 2 * b + c);
    return {(static_cast<double>(best) + offset) * binHz, magnitude[best]};
  }
};

Spectrum SpectrumOf(const Clip& clip, double startSeconds, size_t size) {
  std::vector<std::complex<double>> a(size);
  auto start = static_cast<size_t>(startSeconds * clip.frequency());
  for (size_t i = 0; i < size; ++i) {
    // The window fades both ends to zero, so a strong fundamental leaks less into distant bins and
    // a weak partial can still stand out.
    double hann = 0.5 - 0.5 * std::cos(2.0 * std::numbers::pi * static_cast<double>(i) /
                                       static_cast<double>(size));
    a[i] = clip.sample(static_cast<int64_t>(start + i), 0) * hann;
  }
  Fft(a);
  // The samples are real, so the upper half of the transform mirrors the lower and is dropped.
  // Bins are 48000 / 32768, about 1.46 Hz, apart for the long window and 5.86 Hz for 8192 samples.
  Spectrum s{std::vector<double>(size / 2),
             static_cast<double>(clip.frequency()) / static_cast<double>(size)};
  // The tiny offset keeps the logarithms in peak() finite for a silent bin.
  for (size_t k = 0; k < size / 2; ++k)
    s.magnitude[k] = std::abs(a[k]) + 1e-30;
  return s;
}

// Seconds from the loudest 10 ms window to the last window within 60 dB of it.
double SixtyDecibelFall(const Clip& clip) {
  const int64_t window = clip.frequency() / 100;
  std::vector<double> rms;
  for (int64_t w = 0; w + window <= clip.samples(); w += window) {
    double sum = 0;
    for (int64_t i = w; i < w + window; ++i)
      sum += clip.sample(i, 0) * clip.sample(i, 0);
    rms.push_back(std::sqrt(sum / static_cast<double>(window)));
  }
  auto loudest = std::max_element(rms.begin(), rms.end());
  // Searching from the back finds the last window that is loud enough, even if quieter ones come
  // before it. An amplitude ratio of 1e-3 is -60 dB.
  auto last =
      std::find_if(rms.rbegin(), rms.rend(), [&](double v) { return v >= *loudest * 1e-3; });
  // The reverse distance is one more than the window's index, hence the -1. With the loudest
  // window at 0 and the last at 133, this is (134 - 1 - 0) * 0.01 = 1.33 s.
  return static_cast<double>((rms.rend() - last) - 1 - (loudest - rms.begin())) * 0.01;
}

// Magnitude-weighted mean frequency of [from, from + 50 ms), over the bins within 60 dB of the
// strongest so that the quiet floor does not pull it up.
double Centroid(const Clip& clip, double from) {
  const auto length = static_cast<size_t>(0.05 * clip.frequency());
  // At 48000 Hz only the first 2400 entries are filled; the rest stay zero, which brings the size
  // to the power of two Fft needs.
  std::vector<std::complex<double>> a(8192);
  auto start = static_cast<int64_t>(from * clip.frequency());
  for (size_t i = 0; i < length; ++i) {
    double hann = 0.5 - 0.5 * std::cos(2.0 * std::numbers::pi * static_cast<double>(i) /
                                       static_cast<double>(length));
    a[i] = clip.sample(start + static_cast<int64_t>(i), 0) * hann;
  }
  Fft(a);
  double strongest = 0;
  for (size_t k = 0; k < a.size() / 2; ++k)
    strongest = std::max(strongest, std::abs(a[k]));
  double weighted = 0, total = 0;
  const double binHz = static_cast<double>(clip.frequency()) / static_cast<double>(a.size());
  for (size_t k = 0; k < a.size() / 2; ++k) {
    double m = std::abs(a[k]);
    if (m < strongest * 1e-3)
      continue;
    weighted += m * static_cast<double>(k) * binHz;
    total += m;
  }
  return weighted / total;
}

TEST(TineSynth, CMajorTinesHaveTheirPitchAnInharmonicPartialAndRingAboutASecond) {
  struct Case {
    const char* note;
    int midi;
  } cases[] = {{"C4", 60}, {"D4", 62}, {"E4", 64}, {"F4", 65}, {"G4", 67}, {"A4", 69},
               {"B4", 71}, {"C5", 72}, {"D5", 74}, {"E5", 76}, {"F5", 77}, {"G5", 79},
               {"A5", 81}, {"B5", 83}, {"C6", 84}, {"D6", 86}, {"E6", 88}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.note);
    auto clip = TineSynth::MakeClip(Note(c.note));
    ASSERT_EQ(clip->frequency(), 48000);
    ASSERT_EQ(clip->channels(), 1);
    const double note = EqualTempered(c.midi);

    Spectrum late = SpectrumOf(*clip, 0.05, 32768);
    auto [fundamental, level] = late.peak(40.0, 20000.0);
    EXPECT_NEAR(fundamental, note, note * 0.005);

    // Right after the strike, where the upper modes are strongest.
    Spectrum early = SpectrumOf(*clip, 0.0, 8192);
    auto [f0, l0] = early.peak(fundamental * 0.9, fundamental * 1.1);
    auto [partial, partialLevel] = early.peak(fundamental * 5.4, fundamental * 7.0);
    double ratio = partial / f0;
    EXPECT_GT(ratio, 5.4);
    EXPECT_LT(ratio, 7.0);
    // A harmonic overtone would sit on a whole multiple such as 6.0; the partial has to miss the
    // nearest one by more than 0.1.
    EXPECT_GT(std::fabs(ratio - std::round(ratio)), 0.1) << "ratio " << ratio;
    EXPECT_GT(partialLevel, l0 * 0.01) << "the partial is a real peak, above -40 dB";

    double fall = SixtyDecibelFall(*clip);
    EXPECT_GE(fall, 0.7);
    EXPECT_LE(fall, 2.5);
  }
}

// A recorded steel tine at C4 keeps its brightness (a centroid of 577 Hz at 300 ms) and falls
// 60 dB in 1.33 s; the synthesised one stays within 30 % of both.
TEST(TineSynth, MiddleCStaysBrightAndFallsLikeARecordedTine) {
  auto clip = TineSynth::MakeClip(Note("C4"));
  EXPECT_NEAR(Centroid(*clip, 0.3), 577.0, 577.0 * 0.3);
  EXPECT_NEAR(SixtyDecibelFall(*clip), 1.33, 1.33 * 0.3);
}

TEST(TineSynth, BrightnessWeightsTheUpperModeAndDecaySetsTheFall) {
  // Both clips get the same decay, so only brightness can move the ratio. For A4 the band from
  // 2600 to 2900 Hz covers about 5.9 to 6.6 times the fundamental.
  auto dull = TineSynth::MakeClip(Note("A4", 0.0f, 3.0f));
  auto bright = TineSynth::MakeClip(Note("A4", 1.0f, 3.0f));
  auto upperToFundamental = [](const Clip& clip) {
    Spectrum s = SpectrumOf(clip, 0.0, 8192);
    return s.peak(2600, 2900).second / s.peak(400, 480).second;
  };
  EXPECT_GT(upperToFundamental(*bright), 3.0 * upperToFundamental(*dull));
  EXPECT_NEAR(SixtyDecibelFall(*TineSynth::MakeClip(Note("A4", 0.5f, 2.2f))), 2.2, 0.15);
  EXPECT_NEAR(SixtyDecibelFall(*TineSynth::MakeClip(Note("A4", 0.5f, 3.8f))), 3.8, 0.15);
}

} // namespace
} // namespace kalimba
