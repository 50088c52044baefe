#include "platform/audio/tine_synth.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdint>
#include <numbers>
#include <stdexcept>

namespace kalimba {

namespace {

// Ratios of the bending modes of a clamped-free bar to its first mode: (beta_n / beta_1)^2.
constexpr double kModeRatio[] = {1.0, 6.267, 17.55};
// Each higher mode loses energy this much faster than the fundamental: the second rings on
// beside it, which is what keeps a steel tine bright; the third is mostly the strike's shimmer.
constexpr double kModeDecayFactor[] = {1.0, 1.3, 3.0};

constexpr double kStrikeSeconds = 0.004;
constexpr double kAttackSeconds = 0.0015;
constexpr double kTailFadeSeconds = 0.05;

// Deterministic noise for the strike, so a clip is the same on every load.
struct Noise {
  uint32_t state = 0x9e3779b9u;
  double next() {
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    return static_cast<double>(state) / 2147483648.0 - 1.0;
  }
};

} // namespace

std::optional<double> TineSynth::NoteFrequency(std::string_view name) {
  static constexpr int kSemitone[] = {9, 11, 0, 2, 4, 5, 7}; // A B C D E F G
  if (name.size() < 2)
    return std::nullopt;
  char letter = name[0];
  if (letter >= 'a' && letter <= 'g')
    letter = static_cast<char>(letter - 'a' + 'A');
  if (letter < 'A' || letter > 'G')
    return std::nullopt;
  int semitone = kSemitone[letter - 'A'];
  size_t i = 1;
  if (name[i] == '#') {
    ++semitone;
    ++i;
  } else if (name[i] == 'b') {
    --semitone;
    ++i;
  }
  bool negative = i < name.size() && name[i] == '-';
  if (negative)
    ++i;
  if (i >= name.size() || i + 2 < name.size())
    return std::nullopt;
  int octave = 0;
  for (; i < name.size(); ++i) {
    if (name[i] < '0' || name[i] > '9')
      return std::nullopt;
    octave = octave * 10 + (name[i] - '0');
  }
  if (negative)
    octave = -octave;
  int midi = 12 * (octave + 1) + semitone;
  return 440.0 * std::pow(2.0, (midi - 69) / 12.0);
}

float TineSynth::DefaultDecay(double frequency) {
  double c4 = 261.6256;
  double decay = 1.1 * std::pow(std::max(frequency, 1.0) / c4, -0.2);
  return static_cast<float>(std::clamp(decay, 0.75, 2.5));
}

std::vector<float> TineSynth::Render(const Params& params) {
  const double rate = kSampleRate;
  const double brightness = std::clamp(static_cast<double>(params.brightness), 0.0, 1.0);
  const double decay = std::max(static_cast<double>(params.decay), 0.05);
  const auto frames = static_cast<size_t>((decay * 1.2 + 0.1) * rate);
  std::vector<double> out(frames, 0.0);

  // Each mode is a damped sine run as a rotating phasor; amplitude falls 60 dB in its decay time.
  const double amplitude[] = {1.0, 0.6 * brightness + 0.1, 0.12 * brightness};
  for (size_t m = 0; m < std::size(kModeRatio); ++m) {
    double f = params.frequency * kModeRatio[m];
    if (f >= rate * 0.45 || amplitude[m] <= 0.0)
      continue;
    double t60 = decay / kModeDecayFactor[m];
    double radius = std::pow(10.0, -3.0 / (t60 * rate));
    std::complex<double> step = std::polar(radius, 2.0 * std::numbers::pi * f / rate);
    std::complex<double> z(amplitude[m], 0.0);
    for (size_t n = 0; n < frames; ++n) {
      out[n] += z.imag();
      z *= step;
    }
  }

  // The strike: a few milliseconds of noise, brighter tines click harder.
  Noise noise;
  const auto strikeFrames = static_cast<size_t>(kStrikeSeconds * rate);
  double smooth = 0.0;
  for (size_t n = 0; n < strikeFrames && n < frames; ++n) {
    double env = std::exp(-static_cast<double>(n) / (strikeFrames / 4.0));
    smooth += 0.5 * (noise.next() - smooth);
    out[n] += (0.05 + 0.25 * brightness) * env * smooth;
  }

  // A softened onset and a fade at the end keep the clip free of clicks.
  const auto attack = static_cast<size_t>(kAttackSeconds * rate);
  for (size_t n = 0; n < attack && n < frames; ++n)
    out[n] *= static_cast<double>(n) / attack;
  const auto tail = static_cast<size_t>(kTailFadeSeconds * rate);
  for (size_t n = 0; n < tail && n < frames; ++n)
    out[frames - 1 - n] *= static_cast<double>(n) / tail;

  double peak = 0.0;
  for (double v : out)
    peak = std::max(peak, std::fabs(v));
  double gain = peak > 0.0 ? 0.9 / peak : 0.0;
  std::vector<float> samples(frames);
  for (size_t n = 0; n < frames; ++n)
    samples[n] = static_cast<float>(out[n] * gain);
  return samples;
}

std::shared_ptr<const Clip> TineSynth::MakeClip(const TineNote& note) {
  std::optional<double> frequency = NoteFrequency(note.note);
  if (!frequency)
    throw std::invalid_argument("unknown note name \"" + note.note + "\"");
  Params params;
  params.frequency = *frequency;
  params.brightness = note.brightness;
  params.decay = note.decay ? *note.decay : DefaultDecay(*frequency);
  return Clip::Create(note.note, 1, kSampleRate, Render(params));
}

} // namespace kalimba
