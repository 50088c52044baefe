#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/audio/clip.h"

namespace kalimba {

// What a clip asset says about a synthesised tine note.
struct TineNote {
  std::string note;           // "C4", "F#5", "Bb3": equal temperament, A4 = 440 Hz
  float brightness = 0.5f;    // 0..1: weight of the upper modes and the strike
  std::optional<float> decay; // seconds for the fundamental to fall 60 dB; by pitch if unset
};

// Struck-tine sound from a model of a clamped bar: the fundamental, the bar's inharmonic second
// and third bending modes (6.27x and 17.55x), the second ringing almost as long as the
// fundamental and the third dying fast, and a short strike transient.
class TineSynth {
public:
  static constexpr int kSampleRate = 48000;

  struct Params {
    double frequency = 440.0; // Hz of the fundamental
    float brightness = 0.5f;  // 0..1
    float decay = 3.0f;       // seconds to fall 60 dB
  };

  // Frequency of a note name, or nothing when the name is not a note.
  static std::optional<double> NoteFrequency(std::string_view name);

  // Decay chosen for a pitch when the asset gives none: lower tines ring longer (about 1.1 s at
  // C4, 0.8 s at E6), always within 0.75..2.5 s, as a recorded steel tine does.
  static float DefaultDecay(double frequency);

  // Mono samples at kSampleRate, long enough to hold the whole 60 dB fall.
  static std::vector<float> Render(const Params& params);

  // The clip a note asset stands for. Throws std::invalid_argument for an unknown note name.
  static std::shared_ptr<const Clip> MakeClip(const TineNote& note);
};

} // namespace kalimba
