/*
 * Draws tine rectangles and touch squares as line segments over the rendered image. onAfterRender
 * sets up the matrix and material, walks the listed controllers and then the current touches, and
 * DrawRect scales each pixel rectangle down to the projection. It only reads the rectangles and
 * touch size that the instruments have worked out.
 */
#include "instrument/note_debug.h"

#include <algorithm>

#include "instrument/note_behaviour.h"
#include "instrument/note_controller.h"
#include "platform/data/component_types.h"
#include "platform/input/input.h"
#include "platform/input/screen.h"
#include "platform/render/immediate_lines.h"
#include "platform/scene/scene_object.h"
#include "platform/scene/world.h"

namespace kalimba {

NoteDebug& NoteDebug::AddTo(Camera& camera, NoteController& controller) {
  NoteDebug* debug = camera.object().getComponent<NoteDebug>();
  if (!debug)
    debug = &camera.object().addComponent<NoteDebug>();
  // Appends without a search, so adding the same controller twice outlines its tines twice.
  debug->controllers.emplace_back(&controller);
  return *debug;
}

void NoteDebug::onAfterRender() {
  const Screen& screen = world().state<Screen>();
  // DrawRect divides by both sizes, so they must be above zero.
  if (screen.width <= 0 || screen.height <= 0)
    return;
  const auto w = static_cast<float>(screen.width);
  const auto h = static_cast<float>(screen.height);
  ImmediateLines& lines = world().state<ImmediateLines>();

  lines.PushMatrix();
  lines.SetPass(lineMat);
  lines.LoadOrtho();
  // A disabled controller still outlines its tines: only a hidden instrument is left out.
  for (const Handle<NoteController>& handle : controllers) {
    const NoteController* controller = handle.get();
    if (!controller || !controller->object().activeInHierarchy())
      continue;
    for (const Handle<NoteBehaviour>& tine : controller->Behaviours())
      if (const NoteBehaviour* t = tine.get()) {
        const Rect r = t->screenSpace();
        DrawRect(r.xMin(), r.yMin(), r.xMax(), r.yMax(), w, h);
      }
  }
  if (const Input* input = world().findState<Input>()) {
    const float touchSize = NoteController::TouchSize(world());
    // A touch reported wider than the touch size is drawn at its own radius: size 20 and radius 35
    // give a square 70 pixels wide.
    for (const Touch& touch : input->touches())
      DrawTouch(touch.position, std::max(touchSize, touch.radius), w, h);
  }
  lines.PopMatrix();
}

void NoteDebug::DrawTouch(Vector2 position, float radius, float scaleX, float scaleY) {
  DrawRect(position.x - radius, position.y - radius, position.x + radius, position.y + radius,
           scaleX, scaleY);
}

void NoteDebug::DrawRect(float x1, float y1, float x2, float y2, float scaleX, float scaleY) {
  // On a screen 1080 pixels wide, x = 270 becomes 0.25.
  x1 /= scaleX;
  x2 /= scaleX;
  y1 /= scaleY;
  y2 /= scaleY;
  ImmediateLines& lines = world().state<ImmediateLines>();
  // Each pair of vertices is one segment, so shared corners are sent twice.
  lines.Begin();
  // Left, bottom, right; no top edge.
  lines.Vertex3(x1, y1, 0);
  lines.Vertex3(x1, y2, 0);
  lines.Vertex3(x1, y1, 0);
  lines.Vertex3(x2, y1, 0);
  lines.Vertex3(x2, y1, 0);
  lines.Vertex3(x2, y2, 0);
  lines.End();
}

void NoteDebug::registerType() {
  ComponentTypes::add<NoteDebug>("NoteDebug")
      .field("controllers", &NoteDebug::controllers)
      .field("lineMat", &NoteDebug::lineMat);
}

} // namespace kalimba
