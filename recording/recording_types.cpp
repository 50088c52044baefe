#include "recording/recording_types.h"

#include "platform/data/component_types.h"
#include "platform/data/record_types.h"
#include "recording/audio_recorder.h"
#include "recording/data_path.h"

namespace kalimba {

void registerRecordingTypes() {
  static const bool registered = [] {
    RecordTypes::add<DataPath>("DataPath")
        .field("m_root", &DataPath::m_root)
        .field("m_leaf", &DataPath::m_leaf);
    ComponentTypes::add<AudioRecorder>("AudioRecorder")
        .field("MOutputDir", &AudioRecorder::MOutputDir);
    return true;
  }();
  (void)registered;
}

} // namespace kalimba
