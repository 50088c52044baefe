#pragma once

#include <cstddef>
#include <filesystem>
#include <functional>
#include <string>

namespace kalimba {

// The browser's file picker for a soundfont: the file the user chooses is written into a folder
// of the page's file system under its own name made safe (letters, digits and "._-" kept,
// anything else '_'), numbered beside a file of that name rather than over it. Main thread;
// `done` runs later, between frames, with the file written or an empty path and why none was.
class WebVoicePicker {
public:
  using Done = std::function<void(const std::filesystem::path& file, const std::string& error)>;
  // Files past `limit` bytes are refused.
  static void pick(const std::filesystem::path& folder, std::size_t limit, Done done);

  // From the page's script, once the chosen file is written (`error` empty) or refused.
  static void picked(int id, const std::string& file, const std::string& error);
};

} // namespace kalimba
