/*
 * Passes a click on to the screen its handle points at, with the button's action and row, and does
 * nothing when no screen is set.
 */
#include "hosts/app/recordings_button.h"

#include "hosts/app/recordings_screen.h"
#include "platform/data/component_types.h"

namespace kalimba::app {

void RecordingsButton::registerType() {
  ComponentTypes::add<RecordingsButton>("RecordingsButton")
      .field("screen", &RecordingsButton::screen)
      .field("action", &RecordingsButton::action)
      .field("row", &RecordingsButton::row);
}

void RecordingsButton::onClick() {
  if (RecordingsScreen* s = screen.get())
    s->act(action, row);
}

} // namespace kalimba::app
