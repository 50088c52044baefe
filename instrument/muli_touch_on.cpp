/*
 * Turns multi-touch on in the world's input state when the component starts; nothing here turns it
 * off again.
 */
#include "instrument/muli_touch_on.h"

#include "platform/data/component_types.h"
#include "platform/input/input.h"
#include "platform/scene/world.h"

namespace kalimba {

void MuliTouchOn::onStarted() {
  world().state<Input>().setMultiTouchEnabled(true);
}

void MuliTouchOn::registerType() {
  ComponentTypes::add<MuliTouchOn>("MuliTouchOn");
}

} // namespace kalimba
