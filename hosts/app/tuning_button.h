#pragma once

#include <cstdint>
#include <string>

#include "platform/scene/component.h"
#include "platform/scene/handle.h"

namespace kalimba::app {

class TuningScreen;

// Beside a UiButton of the tuning screen: a click asks `screen` for `action` on the tine of
// index `row`. Main thread only.
class TuningButton : public Component {
public:
  // Declares the type and its fields; registerAppTypes() calls it once.
  static void registerType();

  Handle<TuningScreen> screen;
  std::string action;
  std::int32_t row = 0;

  void onClick() override;
};

} // namespace kalimba::app
