/*
 * Passes a click on to the account button, which decides whether to open anything; without one
 * nothing happens.
 */
#include "hosts/app/verify_link.h"

#include "hosts/app/account_button.h"
#include "platform/data/component_types.h"

namespace kalimba::app {

void VerifyLink::registerType() {
  ComponentTypes::add<VerifyLink>("VerifyLink").field("button", &VerifyLink::button);
}

void VerifyLink::onClick() {
  if (AccountButton* b = button.get())
    b->openVerify();
}

} // namespace kalimba::app
