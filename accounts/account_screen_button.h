#pragma once

#include <cstdint>

#include "platform/scene/component.h"
#include "platform/scene/handle.h"

namespace kalimba {

class UserRegistrationScreen;

// Calls one tap handler of the account screen when its object is clicked: the scene's binding of
// a button to a handler.
class AccountScreenButton : public Component {
public:
  static void registerType();

  enum class Tap : std::int32_t {
    GoToRegistration = 0,
    GoToLogin = 1,
    GoToForget = 2,
    BackToFirstPage = 3,
    Register = 4,
    Login = 5,
    Send = 6,
    Close = 7,
    GoToReset = 8,     // the page for the code of a reset mail
    SetPassword = 9,   // the new password with that code
    ConfirmEmail = 10, // the code of the verification mail
  };

  Handle<UserRegistrationScreen> screen;
  Tap tap = Tap::BackToFirstPage;

  void onClick() override;
};

} // namespace kalimba
