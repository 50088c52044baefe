#pragma once

#include <cstdint>

#include "platform/scene/component.h"
#include "platform/scene/handle.h"

namespace kalimba {
class TabsController;
class UiLabel;
} // namespace kalimba

namespace kalimba::app {

// A button of the lesson's practice speed: a click moves the player's speed by `change`
// percent (kept from 50 to 150) and stores it as the setting "Speed"; as the screen opens, the
// stored speed is given to the player. `label` shows it ("Speed 85%"). Main thread only.
class SpeedButton : public Component {
public:
  // Declares the type and its fields; registerAppTypes() calls it once.
  static void registerType();

  static constexpr const char* kSetting = "Speed";

  Handle<TabsController> player;
  Handle<UiLabel> label;
  std::int32_t change = 5;

  void onClick() override;

protected:
  void onStarted() override;

private:
  void Apply(int percent);
};

} // namespace kalimba::app
