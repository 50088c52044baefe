/*
 * Looks up the target's controller once at initialisation, then writes the chosen gesture mode to
 * it on entry.
 */
#include "instrument/note_gesture.h"

#include "instrument/note_controller.h"
#include "platform/scene/scene_object.h"

namespace kalimba {

void NoteGesture::onInit() {
  SceneObject* o = value(target);
  _target = o ? o->getComponent<NoteController>() : nullptr;
}

void NoteGesture::onReset() {
  target.clear();
  _target = nullptr;
}

void NoteGesture::onEnter() {
  if (NoteController* c = _target.get())
    c->m_GestureType =
        value(noteEnum) == GestureType::PRESS ? GestureType::PRESS : GestureType::SWIPE;
  // Runs even when no controller was found, so the action does not hold up its state.
  finish();
}

void NoteGesture::registerType() {
  StateActions::add<NoteGesture>("NoteGesture")
      .field("target", &NoteGesture::target)
      .field("noteEnum", &NoteGesture::noteEnum);
}

} // namespace kalimba
