#pragma once

#include <string>

#include "platform/scene/component.h"
#include "platform/scene/handle.h"
#include "platform/ui/ui_label.h"
#include "recording/audio_recorder.h"
#include "recording/video_recorder.h"

namespace kalimba {

// Shows the recorders' state beside the record buttons, once per frame: `stateLabel` says what
// is recording ("Recording video", "Starting video...", "Recording audio", or "Not recording"),
// `pathLabel` the file of the recording stopped last. Main thread.
class RecordStatus : public Component {
public:
  static void registerType();

  Handle<VideoRecorder> videoRec;
  Handle<AudioRecorder> audioReс; // the Cyrillic es, as on RecordController
  Handle<UiLabel> stateLabel;
  Handle<UiLabel> pathLabel;

protected:
  void onFrame() override;

private:
  std::string galleryShown_;
  bool videoWas_ = false;
  bool audioWas_ = false;
};

} // namespace kalimba
