#pragma once

#include <filesystem>
#include <vector>

namespace kalimba {

// A recorded WAV or MP4 file read back through FFmpeg: its length, and its sound decoded for
// playing it through the mixer. FFmpeg's headers stay in the .cpp file. Any thread.
class MediaFile {
public:
  struct Sound {
    int rate = 0;
    int channels = 0;           // 1 or 2: more are mixed down to the first two
    std::vector<float> samples; // interleaved
  };

  // The length in seconds: the longest stream's. Throws std::runtime_error with one line naming
  // the file when it cannot be read.
  static double seconds(const std::filesystem::path& file);
  // The first sound stream decoded. Throws std::runtime_error with one line naming the file
  // when it cannot be read or has no sound.
  static Sound sound(const std::filesystem::path& file);
};

} // namespace kalimba
