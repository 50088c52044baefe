/*
 * Enters the close button in the type table with its screen reference as a field.
 */
#include "shell/close_screen_button.h"

#include "platform/data/component_types.h"

namespace kalimba {

void CloseScreenButton::registerType() {
  ComponentTypes::add<CloseScreenButton>("CloseScreenButton")
      .field("screen", &CloseScreenButton::screen);
}

} // namespace kalimba
