/*
 * Links a clickable button to a stored setting and to a state machine event. A click passes
 * through setting, runner and event in that order, while each frame colours the sprite from the
 * store again. Buttons that share a key therefore need no link to each other: once one stores its
 * value, the others see it in their next chosen().
 */
#include "hosts/app/screen_button.h"

#include "hosts/app/app_screens.h"
#include "platform/data/component_types.h"
#include "platform/data/settings_store.h"
#include "platform/scene/scene_object.h"
#include "platform/scene/world.h"
#include "platform/state_machine/state_machine_runner.h"
#include "platform/ui/ui_sprite.h"

namespace kalimba::app {

void ScreenButton::registerType() {
  ComponentTypes::add<ScreenButton>("ScreenButton")
      .field("eventName", &ScreenButton::eventName)
      .field("key", &ScreenButton::key)
      .field("value", &ScreenButton::value)
      .field("isDefault", &ScreenButton::isDefault)
      .field("runner", &ScreenButton::runner)
      .field("color", &ScreenButton::color)
      .field("chosenColor", &ScreenButton::chosenColor);
}

bool ScreenButton::chosen() const {
  const SettingsStore* settings = AppScreens::Of(world()).settings();
  if (key.empty() || !settings)
    return false;
  // The default counts only while nothing is stored: a default button of value 2 is not chosen
  // once 0 is stored.
  return settings->has(key) ? settings->get(key) == value : isDefault;
}

void ScreenButton::onClick() {
  AppScreens& screens = AppScreens::Of(world());
  if (SettingsStore* settings = screens.settings(); settings && !key.empty())
    settings->set(key, value);
  StateMachineRunner* target = runner.get();
  if (target)
    screens.applySettings(*target);
  if (eventName.empty())
    return;
  if (target)
    target->SendEvent(eventName);
  else
    screens.send(eventName);
}

void ScreenButton::onFrame() {
  if (key.empty())
    return;
  if (auto* sprite = object().getComponent<UiSprite>())
    sprite->color = chosen() ? chosenColor : color;
}

} // namespace kalimba::app
