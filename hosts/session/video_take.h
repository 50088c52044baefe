#pragma once

#include <filesystem>
#include <memory>
#include <string>

namespace kalimba {
class SharingService;
class VideoRecorder;
} // namespace kalimba

namespace kalimba::host {

class HeadlessPicture;
class HeadlessSession;

// Renders a headless session into one MP4 file through a VideoRecorder on the listener's
// object, as the record buttons would: the storage permission is granted, isRecording is set,
// and the recording starts after the recorder's one-second wait (start()). The gallery the
// recorder saves into is the host's driver: it copies the finished file to `file`, after which
// the recorder deletes its own copy. Only the main camera is drawn, off-screen at the video's
// size. Deterministic: the recording's clock is the session's frame clock. Main thread.
//
//   VideoTake take(session, "lesson.mp4");
//   take.start();           // steps the world until the recording runs
//   ... step the lesson ...
//   take.stop();            // steps until the file is finished and saved
class VideoTake {
public:
  // Throws std::runtime_error with one line when there is no headless OpenGL or no listener.
  VideoTake(HeadlessSession& session, std::filesystem::path file);
  ~VideoTake();
  VideoTake(const VideoTake&) = delete;
  VideoTake& operator=(const VideoTake&) = delete;

  // Steps the world until the recorder runs; throws std::runtime_error when it did not start
  // (its error line is in the log).
  void start();
  // Stops and steps the world until the file is finished and saved. True once `file` holds it.
  bool stop();
  // Game time at which the recording began.
  double startTime() const { return startTime_; }

  VideoRecorder& recorder() const { return *recorder_; }

private:
  HeadlessSession& session_;
  std::filesystem::path file_;
  std::unique_ptr<HeadlessPicture> picture_;
  VideoRecorder* recorder_ = nullptr;
  std::shared_ptr<bool> saved_;
  std::unique_ptr<SharingService> sessionSharing_;
  double startTime_ = 0;
};

} // namespace kalimba::host
