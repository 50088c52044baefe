#pragma once

#include <filesystem>
#include <functional>
#include <string>

namespace kalimba::app {

// A host's own file picker for the sound panel's voices (world state; empty where the host has
// none, and the panel then offers none). `pick` asks the user for a soundfont, copies it into
// `folder` and later, on the main thread between frames, calls `done` with the file written
// there, or with an empty path and the one line that says why none was. A picker the user
// closes calls nothing.
struct VoiceFilePicker {
  using Done = std::function<void(const std::filesystem::path& file, const std::string& error)>;
  std::function<void(const std::filesystem::path& folder, Done done)> pick;
};

} // namespace kalimba::app
