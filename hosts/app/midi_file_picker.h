#pragma once

#include <filesystem>
#include <functional>
#include <string>

namespace kalimba::app {

// A host's own file picker for the MIDI import screen (world state; empty where the host has
// none, and the screen then offers none). `pick` asks the user for a MIDI file, copies it into
// `folder` and later, on the main thread, calls `done` with the file written there, or with an
// empty path and the one line that says why none was. A picker the user closes calls nothing.
struct MidiFilePicker {
  using Done = std::function<void(const std::filesystem::path& file, const std::string& error)>;
  std::function<void(const std::filesystem::path& folder, Done done)> pick;
};

} // namespace kalimba::app
