#pragma once

#include <vector>

#include "platform/math/vector.h"
#include "platform/render/camera.h"
#include "platform/render/line_material.h"
#include "platform/scene/component.h"
#include "platform/scene/handle.h"

namespace kalimba {

class NoteController;

// A diagnostic overlay on a camera: after the camera renders, it outlines in thin lines the
// screen rectangle of every tine of the listed instruments (what rectangle routing tests) and a
// square around every current touch, sized like the touch square. Lines are drawn in the 0-to-1
// screen projection, with the top edge of each outline left open. Main thread only.
class NoteDebug : public Component {
public:
  // Declares the type and its fields to the scene-file and clone tables; registerInstrumentTypes()
  // calls it once.
  static void registerType();

  // Lists `controller` on the overlay of `camera`'s object, adding the overlay if it has none.
  static NoteDebug& AddTo(Camera& camera, NoteController& controller);

  std::vector<Handle<NoteController>> controllers;
  LineMaterial lineMat;

protected:
  void onAfterRender() override;

private:
  void DrawRect(float x1, float y1, float x2, float y2, float scaleX, float scaleY);
  void DrawTouch(Vector2 position, float radius, float scaleX, float scaleY);
};

} // namespace kalimba
