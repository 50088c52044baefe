/*
 * Passes the stored sound settings to the world on each onFrame call, without checking whether
 * they changed; with no settings store the frame does nothing.
 */
#include "hosts/app/sound_panel.h"

#include "hosts/app/app_screens.h"
#include "hosts/session/session.h"
#include "platform/data/component_types.h"
#include "platform/scene/world.h"

namespace kalimba::app {

void SoundPanel::registerType() {
  ComponentTypes::add<SoundPanel>("SoundPanel");
}

void SoundPanel::onFrame() {
  if (const SettingsStore* settings = AppScreens::Of(world()).settings())
    host::Session::applySoundSettings(world(), *settings);
}

} // namespace kalimba::app
