/*
 * Moves the practice speed in whole percent and keeps it in the settings. A click reads the speed
 * from the player, not from the store, then writes the store and goes through Apply, which the
 * start of the screen uses too.
 */
#include "hosts/app/speed_button.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "platform/data/component_types.h"
#include "platform/data/settings_store.h"
#include "platform/ui/ui_label.h"
#include "tabs/tabs_controller.h"

namespace kalimba::app {

namespace {

constexpr int kSlowest = 50, kFastest = 150;

} // namespace

void SpeedButton::onStarted() {
  Apply(TabsController::Settings(world()).get(kSetting, 100));
}

void SpeedButton::onClick() {
  const TabsController* p = player.get();
  // Rounded, as a float speed times 100 may fall just below the whole percent and a plain cast
  // would drop one.
  const int now = p ? static_cast<int>(std::lround(p->Speed() * 100)) : 100;
  // A step past an end stops at it: 148 + 5 gives 150.
  const int to = std::clamp(now + change, kSlowest, kFastest);
  TabsController::Settings(world()).set(kSetting, to);
  Apply(to);
}

void SpeedButton::Apply(int percent) {
  // A stored value out of range (edited by hand) plays at the nearest speed there is.
  percent = std::clamp(percent, kSlowest, kFastest);
  if (TabsController* p = player.get())
    p->Speed(static_cast<float>(percent) / 100.0f);
  if (UiLabel* l = label.get())
    l->text = "Speed " + std::to_string(percent) + "%";
}

void SpeedButton::registerType() {
  ComponentTypes::add<SpeedButton>("SpeedButton")
      .field("player", &SpeedButton::player)
      .field("label", &SpeedButton::label)
      .field("change", &SpeedButton::change);
}

} // namespace kalimba::app
