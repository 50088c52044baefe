/*
 * Turns button clicks into recorder starts and stops, switching the recorder through isRecording;
 * an empty handle makes the click do nothing for that recorder.
 */
#include "recording/record_buttons.h"

#include "platform/data/component_types.h"

namespace kalimba {

void StartRecordButton::onClick() {
  AbstractRecorder* target = recorder.get();
  if (!target || target->isRecording())
    return;
  target->isRecording(true);
}

void RecordController::onClick() {
  if (VideoRecorder* video = videoRec.get(); video && video->isRecording()) {
    video->isRecording(false);
    // Returning here keeps it to one recorder per click: with both running, the first click stops
    // the video and the next one the audio.
    return;
  }
  if (AudioRecorder* audio = audioReс.get(); audio && audio->isRecording())
    audio->isRecording(false);
}

void StartRecordButton::registerType() {
  ComponentTypes::add<StartRecordButton>("StartRecordButton")
      .field("recorder", &StartRecordButton::recorder);
}

void RecordController::registerType() {
  ComponentTypes::add<RecordController>("RecordController")
      .field("videoRec", &RecordController::videoRec)
      .field("audioReс", &RecordController::audioReс);
}

} // namespace kalimba
