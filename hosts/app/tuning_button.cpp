/*
 * Forwards a click to the tuning screen with the button's action and row, unchecked here, as
 * TuningScreen::act ignores unknown ones; without a screen nothing happens.
 */
#include "hosts/app/tuning_button.h"

#include "hosts/app/tuning_screen.h"
#include "platform/data/component_types.h"

namespace kalimba::app {

void TuningButton::registerType() {
  ComponentTypes::add<TuningButton>("TuningButton")
      .field("screen", &TuningButton::screen)
      .field("action", &TuningButton::action)
      .field("row", &TuningButton::row);
}

void TuningButton::onClick() {
  if (TuningScreen* s = screen.get())
    s->act(action, row);
}

} // namespace kalimba::app
