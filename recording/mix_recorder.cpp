#include "recording/mix_recorder.h"

#include <stdexcept>

#include "platform/audio/audio_system.h"
#include "platform/scene/scene_object.h"
#include "platform/scene/world.h"
#include "recording/audio_recorder.h"

namespace kalimba {

MixRecorder::MixRecorder(World& world, const std::filesystem::path& path)
    : outcome_(std::make_shared<Outcome>()) {
  Listener* listener = AudioSystem::Of(world).listener();
  if (!listener || !listener->isActiveAndEnabled())
    throw std::runtime_error("cannot record " + path.string() + ": the world has no listener");
  recorder_ = &listener->object().addComponent<AudioRecorder>();
  std::filesystem::path folder = path.parent_path();
  recorder_->MOutputDir.m_root = DataPath::Root::Absolute;
  recorder_->MOutputDir.m_leaf = folder.empty() ? "." : folder.string();
  recorder_->setFileName(path.filename().string());
  recorder_->setFinishedCallback([outcome = outcome_](const AudioRecorder::Result& result) {
    outcome->finished = true;
    outcome->written = result.written && !result.damaged();
    outcome->damaged = result.written && result.damaged();
  });
  if (!recorder_->tryBeginRecording()) {
    std::string error = recorder_->startError();
    world.destroy(*recorder_);
    throw std::runtime_error(error);
  }
}

void MixRecorder::stop() {
  recorder_->EndRecording();
}

bool MixRecorder::finished() const {
  return outcome_->finished;
}
bool MixRecorder::written() const {
  return outcome_->written;
}
bool MixRecorder::damaged() const {
  return outcome_->damaged;
}

} // namespace kalimba
