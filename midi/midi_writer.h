#pragma once

#include <cstdint>
#include <filesystem>
#include <vector>

namespace kalimba {

class MidiFile;

// Writes a file of the event model as a Standard MIDI File of format 1: the header with the
// file's division, then each track's events in time order, each as its delta time and its
// getEventData bytes (no running status), closed by one End of Track. End of Track events in a
// track are left to that close.
class MidiWriter {
public:
  static std::vector<std::uint8_t> Encode(const MidiFile& file);
  // Replaces the file whole or not at all; throws the file system's error when it cannot.
  static void WriteFile(const MidiFile& file, const std::filesystem::path& path);
};

} // namespace kalimba
