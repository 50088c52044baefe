/*
 * Entering the state asks AppScreens to quit through the machine's world; without a machine it
 * only finishes.
 */
#include "hosts/app/quit_app.h"

#include "hosts/app/app_screens.h"
#include "platform/state_machine/state_machine.h"

namespace kalimba::app {

void QuitApp::registerType() {
  StateActions::add<QuitApp>("QuitApp");
}

void QuitApp::onEnter() {
  if (StateMachine* m = machine())
    AppScreens::Of(m->world()).requestQuit();
  finish();
}

} // namespace kalimba::app
