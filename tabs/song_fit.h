#pragma once

#include <optional>
#include <string>
#include <vector>

#include "instrument/tuning.h"

namespace kalimba {

class Tabs;

// A note of a melody to fit onto a model, timed in quarter notes from the start of its file.
struct FitNote {
  double beat = 0;
  double endBeat = 0;
  int pitch = 60; // MIDI note number
};

// From `beat` on, a quarter note lasts `secondsPerBeat` (until the next change).
struct FitTempo {
  double beat = 0;
  double secondsPerBeat = 0.5;
};

struct FitOptions {
  int tines = 17;
  Tuning tuning = Tuning::CMajor();
  // Semitones to shift every note by; empty chooses the shift that puts the most notes on the
  // model's tines, the smallest of equal ones, downward before upward.
  std::optional<int> transpose;
  // Grid steps per quarter note: 2 for eighths, 4 for sixteenths.
  int gridPerBeat = 4;
  std::string name;
};

struct FitReport {
  int read = 0;
  int kept = 0;
  int moved = 0;   // kept after a move by one or more octaves
  int dropped = 0; // on no tine even by octaves, or a second note on one tine in a step
  int transpose = 0;
  int steps = 0;
  double seconds = 0; // of one pass at the song's own step lengths

  std::string line() const;
};

// The notes of a model's tuning that `notes` lands on without moves, at a shift of `transpose`.
int NotesOnTines(const std::vector<FitNote>& notes, const std::vector<int>& pitches, int transpose);

// Fits a melody onto a model: transposes it, moves notes off the model by octaves onto a tine
// of the same name, drops the rest, and quantises the starts to the grid; the notes of one grid
// step make one step, a chord when they are several. Step lengths are the time to the next
// step at the tempo in force, the last step its longest note's; the most common length is the
// song's default step (`tempo`), any other is the step's own `time`. The song starts at its
// first kept note. Writes `song` only when a note is kept; `tempos` in beat order, the first
// at beat 0. Throws std::invalid_argument when the tuning has fewer notes than the model.
FitReport FitSong(const std::vector<FitNote>& notes, const std::vector<FitTempo>& tempos,
                  const FitOptions& options, Tabs& song);

} // namespace kalimba
