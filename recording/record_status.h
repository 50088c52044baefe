#pragma once

#include <string>

#include "platform/scene/component.h"
#include "platform/scene/handle.h"
#include "platform/scene/scene_object.h"
#include "platform/ui/ui_label.h"
#include "recording/audio_recorder.h"
#include "recording/video_recorder.h"

namespace kalimba {

// Shows the recorders' state beside the record buttons, once per frame: `stateLabel` says what
// is recording ("Recording video", "Starting video...", "Recording audio", or "Not recording"),
// `pathLabel` the file of the recording stopped last, and `timeLabel` the time recorded so far
// ("0:07", "1:02:03" past an hour; empty while nothing records), in game time from the frame the
// recording was first seen running. `takesButton` shows once a recording has been stopped, if
// the host gave it a runner to send its event to. Main thread.
class RecordStatus : public Component {
public:
  static void registerType();

  Handle<VideoRecorder> videoRec;
  Handle<AudioRecorder> audioReс; // the Cyrillic es, as on RecordController
  Handle<UiLabel> stateLabel;
  Handle<UiLabel> pathLabel;
  Handle<UiLabel> timeLabel;
  // A StateEventButton to the list of takes: shown once a take is saved, while it has a runner.
  Handle<SceneObject> takesButton;

  // "m:ss", or "h:mm:ss" from an hour on; whole seconds, rounded down.
  static std::string elapsedText(double seconds);

protected:
  void onFrame() override;

private:
  std::string galleryShown_;
  bool videoWas_ = false;
  bool audioWas_ = false;
  double since_ = 0; // game time the running recording was first seen
};

} // namespace kalimba
