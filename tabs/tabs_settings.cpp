/*
 * Copies two bound flags into the player on entry without restarting its song.
 */
#include "tabs/tabs_settings.h"

#include "platform/scene/scene_object.h"

namespace kalimba {

void TabsSettings::onEnter() {
  if (TabsController* p = component()) {
    p->preview = value(isPreview);
    // The setter also tells the score and, when true, puts timeScale back to 1.
    p->WaitUser(value(waitUser));
  }
  finish();
}

void TabsSettings::registerType() {
  StateActions::add<TabsSettings>("TabsSettings")
      .field("target", &TabsSettings::target)
      .field("isPreview", &TabsSettings::isPreview)
      .field("waitUser", &TabsSettings::waitUser);
}

} // namespace kalimba
