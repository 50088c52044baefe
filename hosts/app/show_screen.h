#pragma once

#include <string>
#include <vector>

#include "platform/state_machine/state_action.h"

namespace kalimba::app {

// Screen-flow action: shows a screen when its state is entered (AppScreens does the loading
// between frames), then finishes.
class ShowScreen : public StateAction {
public:
  // Declares the type and its fields; registerAppTypes() calls it once.
  static void registerType();

  std::string screen;                // the screen's name, as the trace prints it
  std::string scene;                 // the screen's scene file
  std::vector<std::string> overlays; // scenes loaded over it, in order
  bool over = false;                 // opened over the screen shown, which stays below

  void onReset() override;
  void onEnter() override;
};

} // namespace kalimba::app
