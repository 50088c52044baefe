#pragma once

#include "shell/message_screen.h"

namespace kalimba {

// Shown when the network is not usable.
class NoInternetScreen final : public MessageScreen<NoInternetScreen> {
public:
  static void registerType();
};

} // namespace kalimba
