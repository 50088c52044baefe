/*
 * Adds an AudioRecorder to the listener's object, starts it at once and keeps its result for
 * polling. Both public constructors end in the private one, which sets folder, name and callback
 * before the start. The finished callback fills an Outcome shared with this object, and the query
 * methods only read that.
 */
#include "recording/mix_recorder.h"

#include <stdexcept>

#include "platform/audio/audio_system.h"
#include "platform/scene/scene_object.h"
#include "platform/scene/world.h"
#include "recording/audio_recorder.h"

namespace kalimba {

namespace {

DataPath folderOf(const std::filesystem::path& path) {
  DataPath folder;
  folder.m_root = DataPath::Root::Absolute;
  // "take.wav" has no parent, so "." stands in: an Absolute root with an empty leaf would resolve
  // to an empty path.
  folder.m_leaf = path.parent_path().empty() ? "." : path.parent_path().string();
  return folder;
}

} // namespace

MixRecorder::MixRecorder(World& world, const std::filesystem::path& path)
    : MixRecorder(world, folderOf(path), path.filename().string()) {}

MixRecorder::MixRecorder(World& world, const DataPath& folder) : MixRecorder(world, folder, {}) {}

MixRecorder::MixRecorder(World& world, const DataPath& folder, const std::string& fileName)
    : outcome_(std::make_shared<Outcome>()) {
  const std::string target = fileName.empty()
                                 ? "into " + folder.m_leaf
                                 : (std::filesystem::path(folder.m_leaf) / fileName).string();
  Listener* listener = AudioSystem::Of(world).listener();
  if (!listener || !listener->isActiveAndEnabled())
    throw std::runtime_error("cannot record " + target + ": the world has no listener");
  recorder_ = &listener->object().addComponent<AudioRecorder>();
  recorder_->MOutputDir = folder;
  // An empty name leaves the recorder to generate one. That covers the folder constructor and a
  // path ending in a slash, such as "out/".
  if (!fileName.empty())
    recorder_->setFileName(fileName);
  // The callback holds the shared Outcome, not this object, so it may still run after the
  // MixRecorder is gone.
  recorder_->setFinishedCallback([outcome = outcome_](const AudioRecorder::Result& result) {
    outcome->finished = true;
    // At most one of written and damaged becomes true; with finished set and both false, the write
    // failed.
    outcome->written = result.written && !result.damaged();
    outcome->damaged = result.written && result.damaged();
    // A generated name taken meanwhile moves the file to the next free one.
    if (!result.path.empty())
      outcome->path = result.path;
  });
  if (!recorder_->tryBeginRecording()) {
    // The error text is copied before the recorder that supplied it is destroyed.
    std::string error = recorder_->startError();
    world.destroy(*recorder_);
    throw std::runtime_error(error);
  }
  // The path is known from the start on; the callback replaces it if the file ends up under
  // another name.
  outcome_->path = recorder_->outPath();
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
const std::string& MixRecorder::path() const {
  return outcome_->path;
}

} // namespace kalimba
