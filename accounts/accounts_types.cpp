/*
 * Registers the accounts' component types, at most once per process.
 */
#include "accounts/accounts_types.h"

#include "accounts/account_screen_button.h"
#include "accounts/cloud_backend.h"
#include "accounts/internet_pool_starter.h"
#include "accounts/user_registration_screen.h"
#include "shell/shell_types.h"

namespace kalimba {

void registerAccountsTypes() {
  // The initialiser of a function-local static runs once, even with several threads calling, so no
  // type is added twice.
  static const bool registered = [] {
    registerShellTypes();
    InternetPoolStarter::registerType();
    CloudBackend::registerType();
    UserRegistrationScreen::registerType();
    AccountScreenButton::registerType();
    return true;
  }();
  (void)registered;
}

} // namespace kalimba
