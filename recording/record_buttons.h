#pragma once

#include "platform/scene/component.h"
#include "platform/scene/handle.h"
#include "recording/abstract_recorder.h"
#include "recording/audio_recorder.h"
#include "recording/video_recorder.h"

namespace kalimba {

// On a UI button: a click starts its recorder unless that one is recording. Main thread.
class StartRecordButton : public Component {
public:
  static void registerType();

  Handle<AbstractRecorder> recorder;

  void onClick() override;
};

// On the stop button: a click stops one recorder, the video recorder first, then the audio one.
// A video recorder still in its one-second start wait is not recording yet, so the click passes
// to the audio recorder. Main thread.
class RecordController : public Component {
public:
  static void registerType();

  Handle<VideoRecorder> videoRec;
  Handle<AudioRecorder> audioReс; // the last letter is the Cyrillic es, as scene files name it

  void onClick() override;
};

} // namespace kalimba
