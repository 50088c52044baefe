/*
 * Converts points between world space and screen pixels for a perspective view. Both directions
 * read the transform's position and rotation, the field of view and the current screen size on
 * each call, so a moved camera or resized window needs no refresh.
 */
#include "platform/camera.h"

#include <cmath>

#include "platform/math/mathf.h"
#include "platform/scene/scene_object.h"
#include "platform/scene/world.h"
#include "platform/screen.h"

namespace kalimba {

int Camera::pixelWidth() const {
  return world().state<Screen>().width;
}
int Camera::pixelHeight() const {
  return world().state<Screen>().height;
}

float Camera::aspect() const {
  const int h = pixelHeight();
  return h > 0 ? static_cast<float>(pixelWidth()) / static_cast<float>(h) : 1.0f;
}

Vector3 Camera::WorldToScreenPoint(Vector3 world) const {
  const Transform& t = transform();
  const Vector3 local = t.rotation().inverse() * (world - t.position());
  const float w = static_cast<float>(pixelWidth());
  const float h = static_cast<float>(pixelHeight());
  // A point in the camera's own plane would divide by zero below, so it maps to the screen centre
  // at depth 0.
  if (local.z == 0.0f)
    return {w * 0.5f, h * 0.5f, 0.0f};
  // Half the view's height at this depth: 60 degrees at depth 10 gives about 5.77.
  const float halfHeight = std::tan(fieldOfView * 0.5f * math::kDeg2Rad) * local.z;
  const float halfWidth = halfHeight * aspect();
  return {(local.x / halfWidth + 1.0f) * 0.5f * w, (local.y / halfHeight + 1.0f) * 0.5f * h,
          local.z};
}

Ray Camera::ScreenPointToRay(Vector3 screen) const {
  const float w = static_cast<float>(pixelWidth());
  const float h = static_cast<float>(pixelHeight());
  const float ndcX = w > 0 ? screen.x / w * 2.0f - 1.0f : 0.0f;
  const float ndcY = h > 0 ? screen.y / h * 2.0f - 1.0f : 0.0f;
  const float tanHalf = std::tan(fieldOfView * 0.5f * math::kDeg2Rad);
  const Vector3 local{ndcX * tanHalf * aspect(), ndcY * tanHalf, 1.0f};
  const Transform& t = transform();
  return {t.position(), (t.rotation() * local).normalized()};
}

} // namespace kalimba
