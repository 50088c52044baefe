#pragma once

#include <cstdint>
#include <filesystem>
#include <vector>

#include "midi/midi_track.h"

namespace kalimba {

class ByteStream;

// A Standard MIDI File in memory: its tracks of events with absolute times and the header's
// division word, copied raw.
class MidiFile {
public:
  MidiFile() = default;

  std::uint16_t timeDivision = 0;

  const std::vector<MidiTrack>& midiTracks() const { return midiTracks_; }
  std::vector<MidiTrack>& midiTracks() { return midiTracks_; }

  void loadMidiFromStream(ByteStream& stream);
  void loadMidiFromFile(const std::filesystem::path& path);

  // Orders every track by time; events at the same time keep their order.
  void sortTrackEvents();

private:
  std::vector<MidiTrack> midiTracks_;
};

} // namespace kalimba
