#pragma once

#include "instrument/tuning.h"

namespace kalimba {
class SettingsStore;
} // namespace kalimba

namespace kalimba::host {

// The tines' notes as the settings keep them, read the same by the app and the command line:
// "Tuning" 0 C major, 1 G major, 2 A minor pentatonic, 3 the tines' own notes, kept as the text
// "TuningNotes" in the form --tuning reads ("C4,D4,E4,..."), lowest tab first. "TuningNotes"
// stays a text of this device: only "Tuning" goes with the account, so another device that has
// no own notes plays C major for it.
struct KeptTuning {
  static constexpr const char* kSetting = "Tuning";
  static constexpr const char* kNotesSetting = "TuningNotes";
  static constexpr int kOwn = 3;
  // Enough notes for the largest model.
  static constexpr int kNotes = 21;

  // The tuning "Tuning" = `value` gives. Own notes that do not read give C major, with one
  // error line saying why; tabs past the notes given keep C major's notes, so every model plays.
  static Tuning Of(int value, const SettingsStore* settings);
  static Tuning From(const SettingsStore& settings);
  // Keeps `tuning` as the tines' own notes (all kNotes of them, C major's past its own).
  static void KeepOwn(SettingsStore& settings, const Tuning& tuning);
  // Back to the models' own tuning, C major; the own notes are forgotten.
  static void Reset(SettingsStore& settings);
};

} // namespace kalimba::host
