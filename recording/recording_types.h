#pragma once

namespace kalimba {

// Declares the recording components and records for scene files ("AudioRecorder" with its
// "MOutputDir", a "DataPath" of "m_root" and "m_leaf"). Safe to call more than once.
void registerRecordingTypes();

} // namespace kalimba
