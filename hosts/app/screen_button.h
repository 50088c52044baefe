#pragma once

#include <cstdint>
#include <string>

#include "platform/math/color.h"
#include "platform/scene/component.h"
#include "platform/scene/handle.h"

namespace kalimba {
class StateMachineRunner;
} // namespace kalimba

namespace kalimba::app {

// Beside a UiButton: a click stores `value` under the setting `key` (when there is a key) and
// sends `eventName` (when there is one) to `runner`, or to the app's screen flow without a runner.
// A runner given here first gets the setting in its variable of the same name, so its next state
// sees the choice. With a key, the button's sprite shows `chosenColor` while the stored setting
// is its value (or, while the setting is unset, when `isDefault`) and `color` otherwise. Main
// thread only.
class ScreenButton : public Component {
public:
  // Declares the type and its fields; registerAppTypes() calls it once.
  static void registerType();

  std::string eventName;
  std::string key;
  std::int32_t value = 0;
  bool isDefault = false;
  Handle<StateMachineRunner> runner;
  Color color = Color::white();
  Color chosenColor = Color::white();

  void onClick() override;
  // Whether the stored setting is this button's value.
  bool chosen() const;

protected:
  void onFrame() override;
};

} // namespace kalimba::app
