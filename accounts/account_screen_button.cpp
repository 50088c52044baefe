/*
 * Turns a click on a button's object into one call on the account screen. The scene supplies the
 * screen handle and the tap value through the two fields registered here, and onClick picks the
 * handler by that value.
 */
#include "accounts/account_screen_button.h"

#include "accounts/user_registration_screen.h"
#include "platform/data/component_types.h"

namespace kalimba {

void AccountScreenButton::registerType() {
  ComponentTypes::add<AccountScreenButton>("AccountScreenButton")
      .field("screen", &AccountScreenButton::screen)
      .field("tap", &AccountScreenButton::tap);
}

void AccountScreenButton::onClick() {
  UserRegistrationScreen* target = screen.get();
  // A button whose screen is null ignores the click.
  if (target == nullptr)
    return;
  // There is no default branch: a number from the scene outside the enumerators, 11 for instance,
  // matches no case and does nothing.
  switch (tap) {
  case Tap::GoToRegistration:
    target->GoToRegistrationTap();
    break;
  case Tap::GoToLogin:
    target->GoToLoginTap();
    break;
  case Tap::GoToForget:
    target->OnGoToForgetTap();
    break;
  case Tap::BackToFirstPage:
    target->OnBackToFirstPageTap();
    break;
  case Tap::Register:
    target->OnRegisterTap();
    break;
  case Tap::Login:
    target->OnLoginTap();
    break;
  case Tap::Send:
    target->OnSendTap();
    break;
  case Tap::Close:
    target->Close();
    break;
  case Tap::GoToReset:
    target->OnGoToResetTap();
    break;
  case Tap::SetPassword:
    target->OnSetPasswordTap();
    break;
  case Tap::ConfirmEmail:
    target->OnConfirmEmailTap();
    break;
  }
}

} // namespace kalimba
