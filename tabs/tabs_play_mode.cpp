/*
 * Starts or stops the player found on the target at init. Starting switches its object and
 * component on where needed and then restarts the song; stopping switches the object off. The
 * action finishes in the same call.
 */
#include "tabs/tabs_play_mode.h"

#include "platform/scene/scene_object.h"
#include "tabs/tabs_controller.h"

namespace kalimba {

void TabsPlayMode::onInit() {
  SceneObject* o = value(target);
  _target = o ? o->getComponent<TabsController>() : nullptr;
}

void TabsPlayMode::onReset() {
  target.clear();
  _target = nullptr;
}

void TabsPlayMode::onEnter() {
  if (TabsController* p = _target.get()) {
    // Set first, because the restart's Init reads it through InPreview to decide whether to
    // unfreeze a stopped clock.
    p->isTrackPreview = value(isPreview);
    if (value(startPlay)) {
      if (!p->object().activeSelf())
        p->object().setActive(true);
      // The end of a song without steps disables the player itself.
      if (!p->enabled())
        p->setEnabled(true);
      p->Reinit();
    } else {
      p->object().setActive(false);
    }
  }
  finish();
}

void TabsPlayMode::registerType() {
  StateActions::add<TabsPlayMode>("TabsPlayMode")
      .field("target", &TabsPlayMode::target)
      .field("isPreview", &TabsPlayMode::isPreview)
      .field("startPlay", &TabsPlayMode::startPlay);
}

} // namespace kalimba
