#pragma once

#include <map>
#include <string>
#include <string_view>

#include "platform/core/clock.h"

namespace kalimba {

class World;

// Names of recording files from the local time at their start: "<prefix>_" and the time as
// "yyyy_MM_dd_HH_mm_ss_fff", then the extension. Two names asked for within one millisecond
// get a suffix ("_1", "_2", ...) so two recordings never write one file; a suffixed name sorts
// after the one before it. Lives with the world. Main thread.
class RecordingFileNames {
public:
  static std::string Next(World& world, std::string_view prefix, std::string_view extension);
  // The time part alone.
  static std::string Stamp(const DateTime& time);

private:
  struct Last {
    std::string base;
    int repeats = 0;
  };
  // By prefix and extension: the last time part handed out and how often it repeated.
  std::map<std::string, Last, std::less<>> last_;
};

} // namespace kalimba
