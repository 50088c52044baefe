/*
 * Writes the preview flag, then switches the player on or off, within one call.
 */
#include "tabs/tabs_play_mode.h"

#include "platform/scene/scene_object.h"

namespace kalimba {

void TabsPlayMode::onEnter() {
  if (TabsController* p = component()) {
    // Set before Reinit(), whose Init() reads InPreview() to restart a clock frozen at timeScale
    // 0.
    p->isTrackPreview = value(isPreview);
    if (value(startPlay)) {
      if (!p->object().activeSelf())
        p->object().setActive(true);
      // The end of a song without steps disables the player itself.
      if (!p->enabled())
        p->setEnabled(true);
      // A player that was already running gets no enable step, so this call is what rewinds it.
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
