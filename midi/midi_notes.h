#pragma once

#include <cstdint>
#include <vector>

namespace kalimba {

class MidiFile;

// A sounding note of a file: from its note-on to the note-off (or note-on of velocity 0) of the
// same key on the same channel and track. A note never let go ends at its track's last event.
struct MidiNote {
  int track = 0;
  int channel = 0;
  int pitch = 0;
  int velocity = 0;
  std::int64_t startTick = 0;
  std::int64_t endTick = 0;
};

// A file's tempo map: ticks to quarter notes, and the tempo changes that time them. Every track's
// tempo events count (a format 0 file keeps them in its first split track, other writers put
// them anywhere).
class MidiTiming {
public:
  // Throws MidiFormatError for a file timed in SMPTE frames, or of division 0.
  explicit MidiTiming(const MidiFile& file);

  struct Tempo {
    std::int64_t tick = 0;
    std::int64_t microsPerQuarter = 500000;
  };

  // Every change in tick order, the first at tick 0 (120 beats a minute unless the file says
  // otherwise there).
  const std::vector<Tempo>& tempos() const { return tempos_; }
  double beats(std::int64_t tick) const { return double(tick) / division_; }

private:
  int division_ = 96;
  std::vector<Tempo> tempos_;
};

// The notes of every track in start order (then track, then pitch).
std::vector<MidiNote> ReadMidiNotes(const MidiFile& file);

} // namespace kalimba
