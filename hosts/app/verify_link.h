#pragma once

#include "platform/scene/component.h"
#include "platform/scene/handle.h"

namespace kalimba::app {

class AccountButton;

// Beside a UiButton on the line under home's signed-in name: a click asks `button` to open the
// account screen for the address's code, which it does only while that is not confirmed. Main
// thread only.
class VerifyLink : public Component {
public:
  // Declares the type and its fields; registerAppTypes() calls it once.
  static void registerType();

  Handle<AccountButton> button;

  void onClick() override;
};

} // namespace kalimba::app
