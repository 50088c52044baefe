#pragma once

#include <string>

#include "platform/scene/handle.h"
#include "platform/state_machine/state_action.h"

namespace kalimba {
class UserRegistrationScreen;
} // namespace kalimba

namespace kalimba::app {

// Screen-flow action: the AccountButton on `target` shows who is signed in now, then finishes.
// The home screen's flow runs it as the screen opens and when a panel over it closes.
class RefreshAccount : public StateAction {
public:
  // Declares the type and its fields; registerAppTypes() calls it once.
  static void registerType();

  ObjectVar target;

  void onReset() override;
  void onEnter() override;
};

// Screen-flow action: opens the account screen (the UserRegistrationScreen at `screen`, a path)
// once its scene has loaded, and finishes when the screen closes, by its own Close or after a
// sign-in or registration. With somebody signed in whose address is confirmed the screen does not
// open, and the action finishes at once.
class OpenAccountScreen : public StateAction {
public:
  // Declares the type and its fields; registerAppTypes() calls it once.
  static void registerType();

  std::string screen = "Account/UserRegistrationScreen";

  void onReset() override;
  void onEnter() override;
  void onFrame() override;

private:
  Handle<UserRegistrationScreen> opened_;
  bool found_ = false;
  bool shown_ = false;
};

} // namespace kalimba::app
