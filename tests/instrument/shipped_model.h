#pragma once

#include <memory>
#include <string>
#include <vector>

#include "instrument/instrument_types.h"
#include "instrument/note_behaviour.h"
#include "instrument/note_controller.h"
#include "platform/audio.h"
#include "platform/data/app_folders.h"
#include "platform/data/assets.h"
#include "platform/data/scene_file.h"
#include "platform/input/screen.h"
#include "platform/render/camera.h"
#include "tests/support/world_fixture.h"

namespace kalimba::testing {

// One of the shipped instrument models, loaded through its scene file from the content folder
// onto the screen size the hosts use, with the offline mix kept for reading back.
class ShippedModelFixture : public WorldFixture {
protected:
  static constexpr Screen kScreen{1280, 720};

  // `raycast` switches the model to ray routing and generates its proxies before it starts.
  void loadModel(int count, bool raycast = false, bool keepOutput = true) {
    registerInstrumentTypes();
    world().state<Screen>() = kScreen;
    auto device = std::make_unique<OfflineDevice>(keepOutput);
    offline = device.get();
    AudioSystem::Of(world()).setDevice(std::move(device));
    assets = std::make_unique<Assets>(AppFolders::current().content());
    const std::string path = "scenes/kalimba" + std::to_string(count) + ".json";
    world().loadScene(path, [&](Scene&) {
      for (SceneObject* root : SceneFile::read(world(), *assets, path))
        if (NoteController* c = root->getComponent<NoteController>())
          controller = c;
      if (controller && raycast) {
        controller->UseRaycast = true;
        controller->ProxyBehaviours();
      }
    });
    ASSERT_NE(controller, nullptr) << path;
    camera = controller->m_Camera.get();
    tines.clear();
    for (const Handle<NoteBehaviour>& t : controller->Behaviours())
      tines.push_back(t.get());
    played.clear();
    NoteController::OnNotePlayed(world())->add([this](int index) { played.push_back(index); });
  }

  Vector2 screenOf(Vector3 world) const {
    const Vector3 p = camera->WorldToScreenPoint(world);
    return {p.x, p.y};
  }
  // Screen pixels of a point `along` the way down tine i's hit area (0 top, 1 bottom), across
  // its middle.
  Vector2 onTine(int i, float along = 0.5f) const {
    const Bounds b = tines[static_cast<std::size_t>(i)]->measureBounds();
    return screenOf({b.center.x, b.max().y - along * b.size().y, b.center.z});
  }
  void tap(Vector2 at, int frames = 3, int finger = 1) {
    input().addStroke(nextFrameNumber(), finger, at, at, frames);
  }

  std::unique_ptr<Assets> assets;
  OfflineDevice* offline = nullptr;
  Camera* camera = nullptr;
  NoteController* controller = nullptr;
  std::vector<NoteBehaviour*> tines;
  std::vector<int> played;
};

} // namespace kalimba::testing
