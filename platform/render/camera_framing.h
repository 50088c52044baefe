#pragma once

#include <vector>

#include "platform/math/vector.h"
#include "platform/scene/component.h"
#include "platform/scene/handle.h"

namespace kalimba {

class Camera;
class SceneObject;

// A box of its own while its object is active: a scene that shows one of several models at a time
// frames the one shown.
struct FramedBox {
  Handle<SceneObject> object;
  Vector2 halfSize{50, 30};
};

// Frames a box of the world into the part of the screen the UI leaves free, on the Camera of
// the same object: the field of view is set so the box fills that part as far as it can, and the
// camera moves across its own view plane so the box's centre lands in that part's centre. Input
// finds things through the same camera, so what is touched is what is drawn.
//
// The free part is the screen less margins in UI units (x left, y bottom, z right, w top) on a
// UI whose shorter side is `unitsShort` units: `wideMargins` while the screen is wider than
// `wideAbove` times its height, `landscapeMargins` while it is wider than high, and
// `portraitMargins` on a square or upright one (where the controls go above and below the box).
// `boxes`, when given, each name an object and the box's half size while it is the first of them
// that is active (`halfSize` while none is). Runs when it starts and every frame after, so a
// resize or a model shown in place of another is framed in the frame that sees it. Main thread
// only.
class CameraFraming : public Component {
public:
  static void registerType();
  // Before the UI and input read the camera.
  static constexpr int kExecutionOrder = -100;

  Vector3 center{0, 0, 90};
  Vector2 halfSize{50, 30};
  float unitsShort = 720;
  float wideAbove = 1.5f;
  Vector4 wideMargins{0, 0, 0, 0};
  Vector4 landscapeMargins{0, 0, 0, 0};
  Vector4 portraitMargins{0, 0, 0, 0};
  std::vector<FramedBox> boxes;

  struct Lens {
    float fieldOfView; // vertical, degrees
    Vector2 shift;     // along the camera's right and up, in world units
  };
  // The lens that frames the box for a screen of width x height pixels, the camera at
  // `distance` from the box's plane.
  Lens lensFor(float width, float height, float distance) const;

protected:
  void onStarted() override;
  void onFrame() override;

private:
  void frame();
  Vector2 shownHalfSize() const;

  Vector3 home_{0, 0, 0};
  bool homeKept_ = false;
};

} // namespace kalimba
