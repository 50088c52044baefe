#pragma once

#include "platform/state_machine/state_action.h"

namespace kalimba::app {

// Screen-flow action: ends the app after the frame in which its state is entered.
class QuitApp : public StateAction {
public:
  // Declares the type; registerAppTypes() calls it once.
  static void registerType();

  void onEnter() override;
};

} // namespace kalimba::app
