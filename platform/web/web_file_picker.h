#pragma once

#include <cstddef>
#include <filesystem>
#include <functional>
#include <string>

namespace kalimba {

// The browser's file picker: the file the user chooses is copied into a folder of the page's
// file system under its own name, made safe (letters, digits, space and "._-()" kept, anything
// else '_'), beside any file of that name rather than over it. Main thread; `done` runs later,
// between frames.
class WebFilePicker {
public:
  using Done = std::function<void(const std::filesystem::path& file, const std::string& error)>;
  // `accept`: the picker's filter (".mid,.midi"). Files past `limit` bytes are refused.
  static void pick(const std::string& accept, std::filesystem::path folder, std::size_t limit,
                   Done done);

  // A chosen file's name as it is written.
  static std::string safeName(std::string name);

  // From the page's script: the name and the bytes go into the buffer this returns, then
  // picked().
  static char* buffer(int id, std::size_t nameBytes, std::size_t bytes);
  static void picked(int id, int status);
};

} // namespace kalimba
