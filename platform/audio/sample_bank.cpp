/*
 * Turns recorded notes into finished mono clips. Load gathers zones, either from a folder of
 * sample files named by note or from a soundfont through SoundFont. MakeClip then picks a zone
 * with zoneFor, resamples it to the note's pitch, applies the zone's volume envelope and scales
 * the peak. The bank is handed out as const and MakeClip keeps its working state in locals, so one
 * bank can serve many notes.
 */
#include "platform/audio/sample_bank.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <filesystem>
#include <stdexcept>

#include "platform/audio/sound_font.h"

namespace kalimba {

namespace {

constexpr double kSampleTailSeconds = 0.05;
constexpr double kSampleSilentDb = 96.0;

std::string Lower(std::string s) {
  for (char& c : s)
    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// Each file's note serves the keys nearer to it than to its neighbours.
std::vector<SampleZone> ReadFolder(const std::filesystem::path& folder,
                                   const SampleBank::SoundFileReader& read) {
  std::vector<SampleZone> zones;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    std::string ext = Lower(entry.path().extension().string());
    if (!entry.is_regular_file() || (ext != ".wav" && ext != ".flac"))
      continue;
    std::string stem = entry.path().stem().string();
    std::optional<double> f = TineSynth::NoteFrequency(stem);
    if (!f)
      throw std::runtime_error(entry.path().string() + ": the file name \"" + stem +
                               "\" is not a note (like C4 or F#5)");
    SampleZone z = read(entry.path());
    // The file name decides the root, replacing whatever key the reader set: A4 at 440 Hz gives
    // 69, C4 gives 60.
    z.rootKey = static_cast<int>(std::lround(69 + 12 * std::log2(*f / 440.0)));
    zones.push_back(std::move(z));
  }
  if (zones.empty())
    throw std::runtime_error(folder.string() + ": no WAV or FLAC files named by note");
  // Directory order is unspecified, and the duplicate check and key splits below compare
  // neighbours only, so the zones must be in root order first.
  std::sort(zones.begin(), zones.end(),
            [](const SampleZone& a, const SampleZone& b) { return a.rootKey < b.rootKey; });
  for (size_t i = 0; i < zones.size(); ++i) {
    // C#4 and Db4, or C4.wav beside C4.flac, land on the same key and are refused.
    if (i > 0 && zones[i].rootKey == zones[i - 1].rootKey)
      throw std::runtime_error(folder.string() + ": two files for key " +
                               std::to_string(zones[i].rootKey));
    // Roots 60 and 64 split at 62: the lower zone ends at 62 and the upper starts at 63, with no
    // gap or overlap. The outermost zones reach to 0 and 127.
    zones[i].keyLow = i == 0 ? 0 : (zones[i - 1].rootKey + zones[i].rootKey) / 2 + 1;
    zones[i].keyHigh = i + 1 == zones.size() ? 127 : (zones[i].rootKey + zones[i + 1].rootKey) / 2;
  }
  return zones;
}

} // namespace

SampleBank::SampleBank(std::string name, std::vector<SampleZone> zones)
    : name_(std::move(name)), zones_(std::move(zones)) {}

std::shared_ptr<const SampleBank> SampleBank::Load(const std::string& path,
                                                   const std::string& preset,
                                                   const SoundFileReader& readSoundFile,
                                                   const SoundDataDecoder& decodeSoundData) {
  std::error_code ec;
  // With an error code, a missing path counts as no folder instead of throwing here, and SoundFont
  // then reports that it cannot be opened.
  if (std::filesystem::is_directory(path, ec)) {
    if (!readSoundFile)
      throw std::runtime_error(path + ": this program reads no sample files, only soundfonts");
    return std::make_shared<const SampleBank>(path, ReadFolder(path, readSoundFile));
  }
  SoundFont font(path, decodeSoundData);
  return std::make_shared<const SampleBank>(preset.empty() ? path : path + ":" + preset,
                                            font.zones(preset));
}

const SampleZone* SampleBank::zoneFor(int midi, int velocity) const {
  auto outside = [](int v, int low, int high) {
    return v < low ? low - v : v > high ? v - high : 0;
  };
  const SampleZone* best = nullptr;
  int bestDistance = 0;
  for (const SampleZone& z : zones_) {
    // The key first: a zone of the note at another velocity beats any zone of another note.
    const int distance =
        outside(midi, z.keyLow, z.keyHigh) * 256 + outside(velocity, z.velocityLow, z.velocityHigh);
    // The comparison is strict, so the earlier zone wins a tie. One key away costs 256, more than
    // the 127 that velocity can cost within 0 to 127.
    if (!best || distance < bestDistance)
      best = &z, bestDistance = distance;
    if (distance == 0)
      break;
  }
  return best;
}

std::shared_ptr<const Clip> SampleBank::MakeClip(const TineNote& note) const {
  std::optional<double> frequency = TineSynth::NoteFrequency(note.note);
  if (!frequency)
    throw std::invalid_argument("unknown note name \"" + note.note + "\"");
  const double midi = 69 + 12 * std::log2(*frequency / 440.0);
  const SampleZone* zone = zoneFor(static_cast<int>(std::lround(midi)));
  if (!zone || zone->samples.empty())
    throw std::invalid_argument(name_ + " has no sample for \"" + note.note + "\"");

  const double outRate = TineSynth::kSampleRate;
  const double cents = (midi - zone->rootKey) * 100.0 + zone->tuneCents;
  // Source frames to advance per output frame. A note 12 keys above the root, with equal rates and
  // no tuning, gives 1200 cents and a step of 2.
  const double step = std::pow(2.0, cents / 1200.0) * zone->rate / outRate;
  const auto size = static_cast<int64_t>(zone->samples.size());

  // The clip lasts until the envelope falls silent or an unlooped sample ends, at most
  // kMaxSeconds; a sustained loop is cut there and faded.
  auto levelDb = [&](double t) {
    if (t < zone->attack + zone->hold)
      return 0.0;
    if (zone->decay <= 0.0)
      return zone->sustainDb;
    // A straight line in decibels down to the sustain level: with a decay of 10 s and sustain at
    // 20 dB, it levels out 2 s after the hold.
    return std::min(zone->sustainDb, (t - zone->attack - zone->hold) * 100.0 / zone->decay);
  };
  double seconds = kMaxSeconds;
  if (zone->sustainDb >= kSampleSilentDb && zone->decay > 0.0)
    seconds = std::min(seconds, zone->attack + zone->hold + zone->decay * kSampleSilentDb / 100.0);
  if (!zone->loops)
    seconds = std::min(seconds, static_cast<double>(size) / (step * outRate));
  const auto frames = std::max<int64_t>(1, static_cast<int64_t>(seconds * outRate));

  auto at = [&](int64_t i) {
    // The interpolation reads up to two frames past the position, so indexes beyond the loop end
    // wrap: with a loop of [100, 300), 301 reads frame 101. Outside the sample, the result is
    // silence.
    if (zone->loops && i >= zone->loopEnd)
      i = zone->loopStart + (i - zone->loopStart) % (zone->loopEnd - zone->loopStart);
    return i < 0 || i >= size ? 0.0f : zone->samples[static_cast<size_t>(i)];
  };
  std::vector<double> out(static_cast<size_t>(frames));
  double pos = 0.0;
  const double loopLength = static_cast<double>(zone->loopEnd - zone->loopStart);
  for (int64_t n = 0; n < frames; ++n) {
    // Cubic Hermite between the four samples around the read position.
    auto i = static_cast<int64_t>(pos);
    double x = pos - static_cast<double>(i);
    double y0 = at(i - 1), y1 = at(i), y2 = at(i + 1), y3 = at(i + 2);
    double c1 = 0.5 * (y2 - y0), c2 = y0 - 2.5 * y1 + 2 * y2 - 0.5 * y3,
           c3 = 0.5 * (y3 - y0) + 1.5 * (y1 - y2);
    double v = ((c3 * x + c2) * x + c1) * x + y1;
    double t = static_cast<double>(n) / outRate;
    // The attack rises linearly in amplitude, while the later stages work in decibels. A zero
    // attack never reaches the division.
    double env = t < zone->attack ? t / zone->attack : std::pow(10.0, -levelDb(t) / 20.0);
    out[static_cast<size_t>(n)] = v * env;
    pos += step;
    // Subtracting the length instead of jumping to loopStart keeps the fraction of the position,
    // and so the pitch, across the seam.
    if (zone->loops && pos >= static_cast<double>(zone->loopEnd))
      pos -= loopLength;
  }
  const auto tail = std::min<int64_t>(frames, static_cast<int64_t>(kSampleTailSeconds * outRate));
  for (int64_t n = 0; n < tail; ++n)
    out[static_cast<size_t>(frames - 1 - n)] *= static_cast<double>(n) / static_cast<double>(tail);

  // Scaled like the synthesised clip, so the voice's volume curves apply unchanged.
  double peak = 0.0;
  for (double v : out)
    peak = std::max(peak, std::fabs(v));
  // A peak of 0.45 gives a gain of 2; a silent clip gets gain 0 instead of a division by zero.
  double gain = peak > 0.0 ? 0.9 / peak : 0.0;
  std::vector<float> samples(out.size());
  for (size_t n = 0; n < out.size(); ++n)
    samples[n] = static_cast<float>(out[n] * gain);
  return Clip::Create(note.note, 1, TineSynth::kSampleRate, std::move(samples));
}

} // namespace kalimba
