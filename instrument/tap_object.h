#pragma once

#include <vector>

#include "platform/audio/voice.h"
#include "platform/scene/component.h"
#include "platform/scene/handle.h"
#include "platform/scene/scene_object.h"

namespace kalimba {

// A scene object that answers a tap (a pointer going down on its box volume): it sets off copies
// of its particle templates at its own place and plays the next of its voices, from the start
// at full volume. The voice it replaced fades out at 5 volume per second (at most 0.2 s), so
// quick taps overlap without piling up. With no voice a tap only sets off the particles.
// Main thread only.
class TapObject : public Component {
public:
  // Declares the type and its fields to the scene-file and clone tables; registerInstrumentTypes()
  // calls it once.
  static void registerType();

  static constexpr double kParticles1Life = 0.9; // seconds a copy of particles_1 lives
  static constexpr double kParticles2Life = 1.5;
  static constexpr float kFadePerSecond = 5.0f;

  // Editor data. A template is copied only while its own active flag is on; keep templates
  // under an inactive parent, so they wait unseen while their copies play.
  Handle<SceneObject> particles_1;
  Handle<SceneObject> particles_2;
  std::vector<Handle<Voice>> audioSources;
  int audioSourceIndex = 0; // the voice played last

  void onPointerDown() override;

protected:
  void onFrame() override;

private:
  void Spawn(const Handle<SceneObject>& effect, double life);
};

} // namespace kalimba
