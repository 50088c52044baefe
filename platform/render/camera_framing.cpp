/*
 * Refits the camera at start and on every frame: frame() measures the distance to the box's plane,
 * lensFor() turns it and the screen size into a field of view and a sideways shift, and both are
 * written to the camera and its transform. The position is rebuilt from the box's centre each
 * time, so a move made by other code does not last past the next frame.
 */
#include "platform/render/camera_framing.h"

#include <algorithm>
#include <cmath>

#include "platform/data/component_types.h"
#include "platform/data/record_types.h"
#include "platform/input/screen.h"
#include "platform/math/mathf.h"
#include "platform/render/camera.h"
#include "platform/scene/scene_object.h"
#include "platform/scene/world.h"

namespace kalimba {

void CameraFraming::registerType() {
  RecordTypes::add<FramedBox>("FramedBox")
      .field("object", &FramedBox::object)
      .field("halfSize", &FramedBox::halfSize);
  ComponentTypes::add<CameraFraming>("CameraFraming")
      .field("center", &CameraFraming::center)
      .field("halfSize", &CameraFraming::halfSize)
      .field("unitsShort", &CameraFraming::unitsShort)
      .field("wideAbove", &CameraFraming::wideAbove)
      .field("wideMargins", &CameraFraming::wideMargins)
      .field("landscapeMargins", &CameraFraming::landscapeMargins)
      .field("portraitMargins", &CameraFraming::portraitMargins)
      .field("boxes", &CameraFraming::boxes);
}

Vector2 CameraFraming::shownHalfSize() const {
  // List order decides when several objects are active; an entry whose object is gone is passed
  // over.
  for (const FramedBox& box : boxes)
    if (const SceneObject* o = box.object.get(); o && o->activeInHierarchy())
      return box.halfSize;
  return halfSize;
}

CameraFraming::Lens CameraFraming::lensFor(float width, float height, float distance) const {
  // UI units to pixels: a 1080 x 1920 screen with unitsShort 720 gives 1.5.
  const float pixelsPerUnit = std::min(width, height) / std::max(unitsShort, 1.0f);
  const Vector4& m = width > wideAbove * height ? wideMargins
                     : width > height           ? landscapeMargins
                                                : portraitMargins;
  // At least a pixel each way, so margins wider than the screen still give a lens.
  const float left = m.x * pixelsPerUnit, bottom = m.y * pixelsPerUnit;
  const float freeWidth = std::max(width - left - m.z * pixelsPerUnit, 1.0f);
  const float freeHeight = std::max(height - bottom - m.w * pixelsPerUnit, 1.0f);
  // Screen pixels per world unit in the box's plane: the box fits the free part both ways.
  const Vector2 half = shownHalfSize();
  // The tighter direction wins. A 1280 x 720 screen without margins and a half size of (50, 30)
  // allow 12.8 and 12, so 12 is taken.
  const float perWorld =
      std::min(freeWidth / std::max(2 * half.x, 1e-3f), freeHeight / std::max(2 * half.y, 1e-3f));
  // Half the world height the whole screen shows, over the distance: 360 / (12 * 90) is a third,
  // about 36.9 degrees in all.
  const float tanHalf = height * 0.5f / (perWorld * std::max(distance, 1e-3f));
  const float fov = 2 * std::atan(tanHalf) * math::kRad2Deg;
  // The camera moves the other way from where the box must appear.
  const Vector2 shift{-(left + freeWidth * 0.5f - width * 0.5f) / perWorld,
                      -(bottom + freeHeight * 0.5f - height * 0.5f) / perWorld};
  return {fov, shift};
}

void CameraFraming::onStarted() {
  frame();
}

void CameraFraming::onFrame() {
  frame();
}

void CameraFraming::frame() {
  Camera* camera = object().getComponent<Camera>();
  const Screen& screen = world().state<Screen>();
  if (!camera || screen.width <= 0 || screen.height <= 0)
    return;
  Transform& t = transform();
  // Kept before the first move, so the camera's own shifts never feed back into the distance.
  if (!homeKept_) {
    home_ = t.position();
    homeKept_ = true;
  }
  const float distance = Vector3::Dot(center - home_, t.forward());
  const Lens lens =
      lensFor(static_cast<float>(screen.width), static_cast<float>(screen.height), distance);
  camera->fieldOfView = lens.fieldOfView;
  // From the box's centre back along the view, then across it.
  t.setPosition(center - t.forward() * distance + t.right() * lens.shift.x + t.up() * lens.shift.y);
}

} // namespace kalimba
