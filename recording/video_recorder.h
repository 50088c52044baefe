#pragma once

#include <memory>
#include <string>

#include "platform/audio/listener.h"
#include "platform/scene/handle.h"
#include "platform/scene/routine.h"
#include "platform/video/mp4_encoder.h"
#include "recording/abstract_recorder.h"
#include "recording/data_path.h"
#include "recording/recording_handovers.h"

namespace kalimba {

class CameraInput;
class RealtimeClock;
class VideoSoundInput;

// Records the main camera's picture and the listener's sound as an MP4 file
// "recording_<local time>.mp4" in its output folder; when it stops, the file is finished on a
// worker, saved into the gallery album "Dazivar" and deleted (kept, with an error line, when the
// gallery refuses it). A start waits one second for the storage permission; a second start in
// that second is refused, since the recorder holds one encoder at a time, and a recorder no
// longer enabled when the second is over does not start. Finishing and saving run free of the
// recorder, on the world's app-lifetime work (RecordingHandovers), so a recording still
// finishing never blocks a new start. Main thread.
class VideoRecorder : public AbstractRecorder {
public:
  // Declares the type and its fields to the scene-file and clone tables; registerRecordingTypes()
  // calls it once.
  static void registerType();

  static constexpr int kHeight = 720;
  static constexpr int kFrameRate = 30;
  static constexpr std::int64_t kBitRate = 5909760;
  static constexpr int kKeyFrameInterval = 3;
  static constexpr const char* kAlbum = "Dazivar";

  Handle<Listener> audioListener; // none: the world's listener
  DataPath MOutputDir;

  VideoRecorder();
  ~VideoRecorder() override;

  bool BeginRecording() override;
  void EndRecording() override;

  // The frame width for a screen: its aspect ratio in 32-bit floats times the height, truncated
  // and made even.
  static int FrameWidth(int screenWidth, int screenHeight);

  // True from a start that was accepted until its one-second wait is over.
  bool starting() const { return starting_; }
  // The file of the running (or last) recording.
  const std::string& outPath() const { return _outPath; }
  // The running recording's encoder settings; null when none runs.
  const Mp4Settings* settings() const { return recorder ? &recorder->settings() : nullptr; }

private:
  Routine BeginRecord();
  void StopRecording();
  void DisposeInputs();

  std::string _outPath;
  std::shared_ptr<Mp4Encoder> recorder;
  std::unique_ptr<CameraInput> cameraInput;
  Handle<VideoSoundInput> audioInput;
  std::shared_ptr<RealtimeClock> clock_;
  bool starting_ = false;
};

// The gallery path of the video saved last in the world (empty until one is saved). Main thread.
struct SavedVideo {
  std::string path;
};

} // namespace kalimba
