/*
 * Hands the four fields to AppScreens as one request and finishes at once, without waiting for the
 * screen to load.
 */
#include "hosts/app/show_screen.h"

#include "hosts/app/app_screens.h"
#include "platform/state_machine/state_machine.h"

namespace kalimba::app {

void ShowScreen::registerType() {
  StateActions::add<ShowScreen>("ShowScreen")
      .field("screen", &ShowScreen::screen)
      .field("scene", &ShowScreen::scene)
      .field("overlays", &ShowScreen::overlays)
      .field("over", &ShowScreen::over);
}

// Restores the defaults declared in the header, so no earlier screen or overlay stays in the
// fields.
void ShowScreen::onReset() {
  screen.clear();
  scene.clear();
  overlays.clear();
  over = false;
}

void ShowScreen::onEnter() {
  if (StateMachine* m = machine())
    AppScreens::Of(m->world()).request({screen, scene, overlays, over});
  finish();
}

} // namespace kalimba::app
