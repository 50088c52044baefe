/*
 * Caches the box volume beside the proxy at creation; without one the handle stays empty and the
 * controller skips the proxy.
 */
#include "instrument/note_proxy.h"

#include "instrument/note_behaviour.h"
#include "instrument/note_controller.h"
#include "platform/data/component_types.h"
#include "platform/scene/scene_object.h"

namespace kalimba {

void NoteProxy::onCreated() {
  collider_ = object().getComponent<BoxVolume>();
}

void NoteProxy::registerType() {
  ComponentTypes::add<NoteProxy>("NoteProxy").field("behaviour", &NoteProxy::behaviour);
}

} // namespace kalimba
