#pragma once

#include "platform/math/vector.h"
#include "platform/scene/component.h"
#include "platform/scene/handle.h"
#include "platform/scene/scene_object.h"

namespace kalimba {

// Tilts a camera with the device: every frame while enabled, the camera's world rotation eases
// towards the rotation whose Euler angles are the accelerometer's y and x readings at one degree
// per 0.06 g (held flat, the identity). Disabling the component puts the camera straight again.
// Main thread only.
class CameraRotator : public Component {
public:
  // Declares the type and its fields to the scene-file and clone tables; registerInstrumentTypes()
  // calls it once.
  static void registerType();

  static constexpr float kGPerDegree = 0.06f;
  static constexpr float kEasePerSecond = 2.0f; // share of the way covered per second

  // Editor data: the camera's node.
  Handle<SceneObject> cameraTransform;
  // The last reading, in units of gravity.
  Vector3 accelerator;
  bool IsEnabled = false;

protected:
  void onFrame() override;
  void onDisabled() override;
};

} // namespace kalimba
