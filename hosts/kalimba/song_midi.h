#pragma once

#include <optional>
#include <string>

#include "instrument/tuning.h"
#include "tabs/song_fit.h"
#include "tabs/tabs.h"

namespace kalimba {
class MidiFile;
} // namespace kalimba

namespace kalimba::host {

struct MidiImportOptions {
  int tines = 17;
  Tuning tuning = Tuning::CMajor();
  // The melody: a track by its index in the file (a format 0 file's split tracks are its
  // channels), or every note of a channel 0-15; neither picks the track with the most notes
  // within the model's range (ties to the track with more notes, then the earlier one), leaving
  // out the percussion channel (9).
  std::optional<int> track;
  std::optional<int> channel;
  std::optional<int> transpose;
  int gridPerBeat = 4;
  // The song's name when the first track and the melody's have none.
  std::string fallbackName;
};

// Reads a file's melody into a tab song (FitSong on its notes and tempo map); `song` is written
// only when a note is kept. Throws MidiFormatError for a file timed in SMPTE frames and
// std::invalid_argument for a track or channel the file has no note on.
FitReport ImportMidiSong(const MidiFile& file, const MidiImportOptions& options, Tabs& song);

// A song as a format 1 file of 480 ticks a quarter note, where a quarter note is the song's
// default step (tempo x 0.5): track 0 holds the name, the tempo and the bar (tactHits
// quarters); track 1 the notes on channel 0, each tab sounding its note of the song's tuning
// (SongTuning) with the player's wrap of numbers past the model. A step starts where the steps
// before it end: a plain step lasts a quarter, a useTime step its `time` at the same rate, a
// skip step nothing (its notes start with the next step's), a rest is time without notes.
// A note lasts until its step ends, a skip step's until the next step that takes time ends.
void ExportSongMidi(const Tabs& song, MidiFile& file);

// A MIDI file's melody read into a song: what the fit did, and, when the song is not to be
// written (no note kept, too many steps, longer than an hour), the line that says why.
struct MidiSong {
  Tabs song;
  FitReport report;
  std::string refused;
};

// Reads the MIDI file at `path` (at most 4 MiB) and fits its melody. Throws std::runtime_error
// whose message starts with the path when the file cannot be read, is no MIDI file, or has no
// note on the track or channel asked for.
MidiSong ReadMidiSong(const std::string& path, const MidiImportOptions& options);

} // namespace kalimba::host
