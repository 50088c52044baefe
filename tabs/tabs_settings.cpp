/*
 * Copies two switches from the graph into the player found on the target at init, then finishes at
 * once.
 */
#include "tabs/tabs_settings.h"

#include "platform/scene/scene_object.h"
#include "tabs/tabs_controller.h"

namespace kalimba {

void TabsSettings::onInit() {
  SceneObject* o = value(target);
  _target = o ? o->getComponent<TabsController>() : nullptr;
}

void TabsSettings::onReset() {
  target.clear();
  _target = nullptr;
}

void TabsSettings::onEnter() {
  if (TabsController* p = _target.get()) {
    p->preview = value(isPreview);
    // The setter also puts the time scale back to 1 when waiting is switched on, which unfreezes a
    // stopped clock.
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
