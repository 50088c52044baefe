/*
 * Eases a camera towards a tilt read from the accelerometer. Each frame samples the input, builds
 * a target rotation and covers part of the way to it; disabling the component resets the rotation
 * at once.
 */
#include "instrument/camera_rotator.h"

#include "platform/data/component_types.h"
#include "platform/input/input.h"
#include "platform/math/mathf.h"
#include "platform/math/quaternion.h"
#include "platform/scene/transform.h"
#include "platform/scene/world.h"

namespace kalimba {

void CameraRotator::onFrame() {
  // Clearing this flag only stops the easing and leaves the camera tilted; the reset is in
  // onDisabled.
  if (!IsEnabled)
    return;
  SceneObject* camera = cameraTransform.get();
  accelerator = world().state<Input>().acceleration();
  const Quaternion target =
      Quaternion::Euler(accelerator.y / kGPerDegree, accelerator.x / kGPerDegree, 0);
  if (!camera)
    return;
  Transform& node = camera->transform();
  // A 0.1 s frame covers 0.2 of the remaining way; the clamp keeps frames over 0.5 s from
  // overshooting.
  const float t = math::Clamp01(kEasePerSecond * world().time().deltaTime);
  node.setRotation(Quaternion::Slerp(node.rotation(), target, t));
}

void CameraRotator::onDisabled() {
  if (SceneObject* camera = cameraTransform.get())
    camera->transform().setRotation(Quaternion::identity());
}

void CameraRotator::registerType() {
  ComponentTypes::add<CameraRotator>("CameraRotator")
      .field("cameraTransform", &CameraRotator::cameraTransform)
      .field("accelerator", &CameraRotator::accelerator)
      .field("IsEnabled", &CameraRotator::IsEnabled);
}

} // namespace kalimba
