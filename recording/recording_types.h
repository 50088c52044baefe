#pragma once

namespace kalimba {

// Declares the recording components and records for scene files ("AudioRecorder" with its
// "MOutputDir", a "DataPath" of "m_root" and "m_leaf"), and the platform's types. The one call
// for the recording library; calling it again does nothing.
void registerRecordingTypes();

} // namespace kalimba
