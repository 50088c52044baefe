#pragma once

#include <memory>
#include <vector>

#include "instrument/note_behaviour.h"
#include "instrument/note_controller.h"
#include "instrument/note_proxy.h"
#include "platform/audio.h"
#include "platform/input/screen.h"
#include "platform/physics/box_volume.h"
#include "platform/render/camera.h"
#include "tests/support/world_fixture.h"

namespace kalimba::testing {

// A clip of `frames` samples of a constant level at the mixer's rate.
inline std::shared_ptr<const Clip> FlatClip(std::int64_t frames, const char* name = "flat") {
  return Clip::Create(name, 1, 48000, std::vector<float>(static_cast<std::size_t>(frames), 0.5f));
}

// A camera at the origin looking along +z onto an 800 x 600 screen, and a controller whose tines
// stand 90 units in front of it, `spacing` apart along x, each a box 1 wide and 4 high
// (y from -2 to 2), with a bone chain tine/arm/root/Bone/EndBone. Frames are 1/64 s: each mixes
// 750 samples.
class InstrumentFixture : public WorldFixture {
protected:
  struct Options {
    int tines = 3;
    float spacing = 3;
    float touchRadius = 0.1f; // a touch square well inside one tine
    bool useRaycast = false;
    std::int64_t clipFrames = 48000; // 1 s
    GestureType gesture = GestureType::PRESS;
  };

  InstrumentFixture() { world().state<Screen>() = Screen{800, 600}; }

  // Builds the scene; `extra` runs inside the load with the controller and its tines in place.
  void build(const Options& o,
             const std::function<void(NoteController&, std::vector<NoteBehaviour*>&)>& extra = {}) {
    world().loadScene("instrument", [&](Scene&) {
      SceneObject& cam = world().createObject("camera");
      camera = &cam.addComponent<Camera>();
      cam.addComponent<Listener>();
      SceneObject& root = world().createObject("kalimba");
      controller = &root.addComponent<NoteController>();
      controller->m_Camera = camera;
      controller->TouchRadius = o.touchRadius;
      controller->UseRaycast = o.useRaycast;
      controller->m_GestureType = o.gesture;
      controller->m_VolumeCurve = Curve::Constant(1);
      controller->noteList = std::make_shared<NoteList>();
      tines.clear();
      for (int i = 0; i < o.tines; ++i) {
        controller->noteList->notes.push_back(
            std::make_shared<ClipAsset>(ClipAsset{"", 0.5f, 0.0f, FlatClip(o.clipFrames)}));
        SceneObject& t = world().createObject("tine", &root);
        t.transform().setLocalPosition({(static_cast<float>(i) - 1) * o.spacing, 0, 90});
        BoxVolume& box = t.addComponent<BoxVolume>();
        box.size = {1, 4, 0.5f};
        NoteBehaviour& tine = t.addComponent<NoteBehaviour>();
        SceneObject& arm = world().createObject("arm", &t);
        SceneObject& armRoot = world().createObject("root", &arm);
        SceneObject& bone = world().createObject("Bone", &armRoot);
        bone.transform().setLocalPosition({0, 2, 0});
        SceneObject& end = world().createObject("EndBone", &bone);
        end.transform().setLocalPosition({0, -4, 0});
        tine.m_Collider = &box;
        tine.Bone = &bone;
        tine.EndBone = &end;
        tines.push_back(&tine);
      }
      if (extra)
        extra(*controller, tines);
    });
    played.clear();
    NoteController::OnNotePlayed(world())->add([this](int index) { played.push_back(index); });
  }

  // Screen pixels of a world point.
  Vector2 screenOf(Vector3 world) const {
    const Vector3 p = camera->WorldToScreenPoint(world);
    return {p.x, p.y};
  }
  // Screen pixels of a point on tine i, `y` world units from its centre.
  Vector2 onTine(int i, float y = 0) const {
    const Vector3 c = tines[static_cast<std::size_t>(i)]->transform().position();
    return screenOf({c.x, c.y + y, c.z});
  }
  // A touch that lands at `from` in the next frame and lifts at `to` `frames` frames later.
  void stroke(Vector2 from, Vector2 to, int frames, int finger = 1) {
    input().addStroke(nextFrameNumber(), finger, from, to, frames);
  }
  void tap(Vector2 at, int frames = 3, int finger = 1) { stroke(at, at, frames, finger); }
  void touch(Vector2 at, TouchPhase phase = TouchPhase::Stationary, int finger = 1) {
    touchNextFrame(Touch{finger, at, phase, 1});
  }
  float boneAngle(int i) const {
    return tines[static_cast<std::size_t>(i)]->Bone->transform().localEulerAngles().x;
  }

  Camera* camera = nullptr;
  NoteController* controller = nullptr;
  std::vector<NoteBehaviour*> tines;
  std::vector<int> played;
};

} // namespace kalimba::testing
