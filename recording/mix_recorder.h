#pragma once

#include <filesystem>
#include <memory>
#include <string>

namespace kalimba {

class AudioRecorder;
class DataPath;
class World;

// Records a world's mix into one WAV file, at a given path or in a folder under the recorder's
// own time-stamped name, through an AudioRecorder added to the object of the world's listener:
// for hosts that render to a file. The file is shared like any recording once written
// (headless: its path is printed). Main thread.
//
//   MixRecorder wav(world, "out/take.wav");   // recording from the next mixed block
//   ... step the world ...
//   wav.stop();
//   while (!wav.finished()) world.step();     // the file is written on a worker
class MixRecorder {
public:
  // Throws std::runtime_error when the world has no enabled listener, or with the recorder's
  // one line when the recording cannot start (the folder cannot be made or written, the path
  // cannot be held); then nothing was logged and nothing is recording. A file already at
  // `path` is replaced once the new one is whole.
  MixRecorder(World& world, const std::filesystem::path& path);
  MixRecorder(World& world, const DataPath& folder);

  void stop();
  // True once the file was written or its writing failed; written() tells which. The share
  // request follows in a later main-thread drain.
  bool finished() const;
  // True only for a whole file without gaps: false after a failed write (its error line is in
  // the log) and for a damaged recording.
  bool written() const;
  // The file was written, but sound was lost while recording (its error line is in the log).
  bool damaged() const;
  // The file being recorded.
  const std::string& path() const;

  AudioRecorder& recorder() const { return *recorder_; }

private:
  MixRecorder(World& world, const DataPath& folder, const std::string& fileName);

  struct Outcome {
    bool finished = false;
    bool written = false;
    bool damaged = false;
    std::string path;
  };
  AudioRecorder* recorder_;
  std::shared_ptr<Outcome> outcome_;
};

} // namespace kalimba
