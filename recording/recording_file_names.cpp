/*
 * Builds recording names from the world's local time and tells repeats apart through per-world
 * state.
 */
#include "recording/recording_file_names.h"

#include <cstdio>

#include "platform/scene/world.h"

namespace kalimba {

std::string RecordingFileNames::Stamp(const DateTime& t) {
  char text[32];
  std::snprintf(text, sizeof text, "%04d_%02d_%02d_%02d_%02d_%02d_%03d", t.year, t.month, t.day,
                t.hour, t.minute, t.second, t.millisecond);
  return text;
}

std::string RecordingFileNames::Next(World& world, std::string_view prefix,
                                     std::string_view extension) {
  RecordingFileNames& names = world.state<RecordingFileNames>();
  std::string base = std::string(prefix) + "_" + Stamp(world.localNow());
  // Prefix and extension form the key, so a .wav and an .mp4 of the same millisecond do not count
  // as repeats. A new entry's empty base matches no name.
  Last& last = names.last_[std::string(prefix) + "|" + std::string(extension)];
  if (base == last.base) {
    // Three calls in one millisecond give base, base_1 and base_2.
    ++last.repeats;
    return base + "_" + std::to_string(last.repeats) + std::string(extension);
  }
  last = Last{base, 0};
  return base + std::string(extension);
}

} // namespace kalimba
