/*
 * Registers the platform's types, then the recording ones, once per process.
 */
#include "recording/recording_types.h"

#include "platform/platform_types.h"
#include "recording/audio_recorder.h"
#include "recording/data_path.h"
#include "recording/record_buttons.h"
#include "recording/record_status.h"
#include "recording/video_recorder.h"

namespace kalimba {

void registerRecordingTypes() {
  // The initializer of a local static runs once, even when threads make the first call together;
  // later calls skip the whole list.
  static const bool registered = [] {
    registerPlatformTypes();
    DataPath::registerType();
    AudioRecorder::registerType();
    VideoRecorder::registerType();
    StartRecordButton::registerType();
    RecordController::registerType();
    RecordStatus::registerType();
    return true;
  }();
  (void)registered;
}

} // namespace kalimba
