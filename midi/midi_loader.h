#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <vector>

#include "midi/midi_track.h"

namespace kalimba {

class ByteStream;

// Reads a Standard MIDI File of format 0 or 1 into tracks of events with absolute times. A
// format 0 file is split into sixteen tracks, one per channel, with meta and system-exclusive
// events in track 0. Keeps no state between calls.
//
// Failures throw MidiFormatError with the reason, EndOfDataError when the data ends before a
// track's End of Track event, or the file stream's open error. The track list keeps what was
// added before a failure.
class MidiLoader {
public:
  static void loadFromFile(const std::filesystem::path& path, std::vector<MidiTrack>& tracks,
                           std::uint16_t& division);
  static void loadFromStream(ByteStream& stream, std::vector<MidiTrack>& tracks,
                             std::uint16_t& division);

private:
  static void verifyMidi(ByteStream& stream);
  static std::int32_t getMidiType(ByteStream& stream);
  static void loadDirectly(ByteStream& stream, std::vector<MidiTrack>& tracks,
                           std::uint16_t& division);
  static void loadAndConvertTypeZero(ByteStream& stream, std::vector<MidiTrack>& tracks,
                                     std::uint16_t& division);
  static std::int64_t readVariableLengthValue(ByteStream& reader);
  static std::uint16_t loadBigEndianUshort(std::span<const std::uint8_t> bytes);
  static std::int32_t loadBigEndianInt(std::span<const std::uint8_t> bytes);

  // Reads one track chunk, from its "MTrk" tag to its End of Track event. With
  // `splitByChannel`, channel messages go to the track of their channel and everything else to
  // track 0; otherwise every event goes to the last track.
  static void readTrack(ByteStream& stream, std::vector<MidiTrack>& tracks, bool splitByChannel);
};

} // namespace kalimba
