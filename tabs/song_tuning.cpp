/*
 * Reads a song's tuning text, turning the parser's std::invalid_argument into C major, and
 * compares the result over the song's own totalNotes tines.
 */
#include "tabs/song_tuning.h"

#include <stdexcept>

#include "tabs/tabs.h"

namespace kalimba {

Tuning SongTuning(const Tabs& song) {
  if (song.tuning.empty())
    return Tuning::CMajor();
  try {
    return Tuning::Parse(song.tuning);
  } catch (const std::invalid_argument&) {
    return Tuning::CMajor();
  }
}

bool WrittenForOtherTuning(const Tabs& song, const Tuning& current) {
  return !SongTuning(song).SameOn(current, song.totalNotes);
}

} // namespace kalimba
