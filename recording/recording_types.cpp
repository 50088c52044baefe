#include "recording/recording_types.h"

#include "platform/core/platform_types.h"
#include "recording/audio_recorder.h"
#include "recording/data_path.h"

namespace kalimba {

void registerRecordingTypes() {
  static const bool registered = [] {
    registerPlatformTypes();
    DataPath::registerType();
    AudioRecorder::registerType();
    return true;
  }();
  (void)registered;
}

} // namespace kalimba
