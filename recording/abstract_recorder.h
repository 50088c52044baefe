#pragma once

#include <string>

#include "platform/async/task.h"
#include "platform/scene/component.h"

namespace kalimba {

// The base of the recorders: one start/stop switch, a stop when the component is disabled, and a
// default hand-over of a finished file to the user. Main thread.
class AbstractRecorder : public Component {
public:
  bool isRecording() const { return m_recording; }
  // True starts a recording, false stops it; each operation guards itself.
  void isRecording(bool value);

  // Starts a recording; false, with no effect on the running one, while recording.
  virtual bool BeginRecording() = 0;
  // Stops a running recording and hands its file over in the background.
  virtual void EndRecording() = 0;

protected:
  // A recording never outlives its recorder's enabled state; the file so far is still handed
  // over.
  void onDisabled() override;
  // Saves the file into the gallery when storage is granted, else offers it through the share
  // sheet. The outcome is not used; a failure of the service fails the task.
  virtual Task<> OnReplayAsync(std::string path);

  // Asks for the storage permission if it is missing, without waiting for the answer.
  void RequestStoragePermission();

  bool m_recording = false;
};

} // namespace kalimba
