#pragma once

#include "shell/message_screen.h"

namespace kalimba {

// Shown when an operation failed.
class SomeThingWrong final : public MessageScreen<SomeThingWrong> {
public:
  static void registerType();
};

} // namespace kalimba
