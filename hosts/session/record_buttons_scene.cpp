/*
 * Puts the recording controls over a running scene, moves the listening to their listener and
 * returns references to their parts. Parts are found by path in the world, so the paths here must
 * match the scene file. The references do not own the objects and hold only while those exist.
 */
#include "hosts/session/record_buttons_scene.h"

#include <stdexcept>
#include <string>

#include "hosts/session/session.h"
#include "platform/audio/audio_system.h"
#include "platform/audio/listener.h"
#include "platform/data/scene_file.h"
#include "platform/scene/scene_object.h"
#include "platform/scene/transform.h"
#include "platform/scene/world.h"
#include "platform/ui/ui_label.h"
#include "recording/audio_recorder.h"
#include "recording/video_recorder.h"

namespace kalimba::host {

namespace {

constexpr const char* kRecordButtonsScene = "scenes/record_buttons.json";

// A missing object and an object without the wanted component end in the same error, which names
// the path but not the component.
template <class T> T& partOf(World& world, const std::string& path) {
  SceneObject* object = world.find(path);
  T* part = object ? object->getComponent<T>() : nullptr;
  if (!part)
    throw std::runtime_error(std::string(kRecordButtonsScene) + ": no " + path);
  return *part;
}

SceneObject& objectOf(World& world, const std::string& path) {
  SceneObject* object = world.find(path);
  if (!object)
    throw std::runtime_error(std::string(kRecordButtonsScene) + ": no " + path);
  return *object;
}

} // namespace

RecordButtonsScene loadRecordButtons(Session& session) {
  World& world = session.world();
  // The objects read are not kept here, since recordButtonsIn finds them again by path.
  world.loadScene(
      kRecordButtonsScene,
      [&](Scene&) { (void)SceneFile::read(world, session.assets(), kRecordButtonsScene); },
      LoadMode::Additive);
  return recordButtonsIn(world);
}

RecordButtonsScene recordButtonsIn(World& world) {
  Listener* before = AudioSystem::Of(world).listener();
  // Looked up before anything changes, so a scene without this listener throws while the earlier
  // one is still enabled.
  Listener& mine = partOf<Listener>(world, "Recorders");
  // Skipped when no listener was in use or when ours already is, which makes a repeated call
  // harmless.
  if (before && before != &mine) {
    mine.transform().setPosition(before->transform().position());
    mine.transform().setRotation(before->transform().rotation());
    before->setEnabled(false);
    // The first enabled listener is the one in use: enabling ours again makes it that one.
    mine.setEnabled(false);
    mine.setEnabled(true);
  }
  const std::string panel = "RecordButtons/Panel/";
  // The values follow the member order of RecordButtonsScene and are evaluated left to right, so
  // the first missing part is the one reported.
  return {partOf<AudioRecorder>(world, "Recorders"),
          partOf<VideoRecorder>(world, "Recorders"),
          objectOf(world, panel + "StartAudio"),
          objectOf(world, panel + "StartVideo"),
          objectOf(world, panel + "Stop"),
          partOf<UiLabel>(world, panel + "State"),
          partOf<UiLabel>(world, panel + "SavedPath"),
          partOf<UiLabel>(world, panel + "Elapsed")};
}

} // namespace kalimba::host
