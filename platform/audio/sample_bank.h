#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "platform/audio/clip.h"
#include "platform/audio/tine_synth.h"

namespace kalimba {

// One recorded note and the keys it serves. Mono float samples at their own rate.
struct SampleZone {
  int keyLow = 0;
  int keyHigh = 127;
  int velocityLow = 0;
  int velocityHigh = 127;
  int rootKey = 60;
  double tuneCents = 0.0; // added to the pitch the root key gives
  int rate = 44100;
  std::vector<float> samples;
  bool loops = false;
  int64_t loopStart = 0; // frames, [loopStart, loopEnd)
  int64_t loopEnd = 0;
  // Held-note volume envelope, seconds and dB below full.
  double attack = 0.0;
  double hold = 0.0;
  double decay = 0.0; // time a full 100 dB fall would take
  double sustainDb = 0.0;
  double gainDb = 0.0;
};

// Recorded tines: the zones of one soundfont preset or a folder of sample files named by note.
// Each note becomes a finite clip at the synthesised clip's rate, so the voice's envelope and
// settle treat it the same way.
class SampleBank {
public:
  static constexpr double kMaxSeconds = 8.0;
  // A note's clip is made once and scaled by each strike, so one velocity layer of a soundfont
  // plays: the one holding this velocity, a firm strike's.
  static constexpr int kVelocity = 100;

  explicit SampleBank(std::string name, std::vector<SampleZone> zones);

  // Reads one sample file of a folder voice; a driver's (platform/sndfile/), so that the engine
  // itself links no sound-file library.
  using SoundFileReader = std::function<SampleZone(const std::filesystem::path&)>;
  // Decodes one compressed sample of a soundfont (an Ogg Vorbis stream) held in memory into
  // `samples` and `rate`; a driver's too. Throws std::runtime_error saying what is wrong.
  using SoundDataDecoder = std::function<SampleZone(std::span<const unsigned char>)>;

  // A soundfont (.sf2, or .sf3 with compressed samples decoded by `decodeSoundData`) with a
  // preset named or numbered by `preset` (empty: its first preset), or a folder of WAV or FLAC
  // files named by note ("C4.wav", "F#5.flac"), read by `readSoundFile` (a folder is refused
  // without one). Throws std::runtime_error naming the file and what is wrong with it.
  static std::shared_ptr<const SampleBank> Load(const std::string& path,
                                                const std::string& preset = "",
                                                const SoundFileReader& readSoundFile = {},
                                                const SoundDataDecoder& decodeSoundData = {});

  const std::string& name() const { return name_; }
  const std::vector<SampleZone>& zones() const { return zones_; }

  // The zone whose key range holds `midi` and velocity range `velocity`, or the nearest one,
  // nearest by key first; nullptr only when empty.
  const SampleZone* zoneFor(int midi, int velocity = kVelocity) const;

  // The note played from its zone, resampled to TineSynth::kSampleRate. Throws
  // std::invalid_argument for an unknown note name.
  std::shared_ptr<const Clip> MakeClip(const TineNote& note) const;

private:
  std::string name_;
  std::vector<SampleZone> zones_;
};

} // namespace kalimba
