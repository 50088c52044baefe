#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace kalimba {

class NoteController;
class SampleBank;
struct NoteList;

// The notes a kalimba's tines are tuned to, lowest tab number first: tab n sounds notes[n - 1].
// A model of N tines uses the first N notes. The shipped models are in C major.
struct Tuning {
  // "c-major", "g-major", "a-minor-pentatonic", or for a custom tuning its notes joined by
  // commas, the form parse() reads back.
  std::string name;
  std::vector<std::string> notes;

  static Tuning CMajor();
  static Tuning GMajor();
  static Tuning AMinorPentatonic();
  // The app's integer "Tuning" setting: 0 C major, 1 G major, 2 A minor pentatonic; any other
  // value is C major.
  static Tuning FromSetting(int value);
  // A preset's name, or a custom list of note names separated by commas or spaces ("G3,A3,B3").
  // Throws std::invalid_argument naming what does not read.
  static Tuning Parse(std::string_view text);

  // MIDI note numbers of tabs 1 to `tines`. Throws std::invalid_argument when the tuning has
  // fewer notes than the model has tines.
  std::vector<int> Pitches(int tines) const;
  // Both sound the same notes on a model of `tines` tines.
  bool SameOn(const Tuning& other, int tines) const;
};

// The MIDI note number of a note name ("C4" is 60, "F#5" 78), or -1 when the name is not a note.
int NoteNumber(std::string_view name);
// The name of a MIDI note number with sharps: 61 is "C#4".
std::string NoteName(int number);

// Clips for the first `tines` notes of the tuning, one per tine: synthesised, or played from
// `samples` when given. Throws std::invalid_argument as Tuning::Pitches does.
std::shared_ptr<NoteList> MakeNoteList(const Tuning& tuning, int tines, float brightness = 0.5f,
                                       const SampleBank* samples = nullptr);

// Tunes a model: its note list becomes MakeNoteList for its tine count and its samples, and
// tines already set up get their new clips. Throws std::invalid_argument as Tuning::Pitches does.
void ApplyTuning(NoteController& controller, const Tuning& tuning);

// Gives the tine of `index` the clip of `note` in the model's voice and brightness, the other
// tines keeping theirs; the note list is replaced, as ApplyVoice says. Throws
// std::invalid_argument when `note` is not a note name or the model has no such tine.
void RetuneTine(NoteController& controller, int index, const std::string& note);

// Gives a model's tines their notes from `samples`, or synthesised ones when null; later
// tunings keep to it. The note list is replaced, never changed, since its assets may be shared.
void ApplyVoice(NoteController& controller, std::shared_ptr<const SampleBank> samples);

} // namespace kalimba
