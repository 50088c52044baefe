#include "instrument/note_proxy.h"

#include "platform/scene/scene_object.h"

namespace kalimba {

void NoteProxy::onCreated() {
  _collider = object().getComponent<BoxVolume>();
}

} // namespace kalimba
