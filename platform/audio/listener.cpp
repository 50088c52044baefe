/*
 * Passes enabling and disabling on to the world's audio system; disabling the listener in use
 * detaches its filters before returning.
 */
#include "platform/audio/listener.h"

#include "platform/audio/audio_system.h"
#include "platform/data/component_types.h"
#include "platform/scene/world.h"

namespace kalimba {

void Listener::onEnabled() {
  AudioSystem::Of(world()).listenerEnabled(*this);
}
void Listener::onDisabled() {
  AudioSystem::Of(world()).listenerDisabled(*this);
}

void Listener::registerType() {
  ComponentTypes::add<Listener>("Listener");
}

} // namespace kalimba
