/*
 * Looks up the player on the target object at init; entering then hands it the song index and
 * finishes at once, with or without a player.
 */
#include "tabs/tabs_change_track.h"

#include "platform/scene/scene_object.h"
#include "tabs/tabs_controller.h"

namespace kalimba {

void TabsChangeTrack::onInit() {
  SceneObject* o = value(target);
  _target = o ? o->getComponent<TabsController>() : nullptr;
}

void TabsChangeTrack::onReset() {
  target.clear();
  _target = nullptr;
}

void TabsChangeTrack::onEnter() {
  // ChangeTrack wraps an index past the list: with 3 songs, 4 selects song 1.
  if (TabsController* p = _target.get())
    p->ChangeTrack(value(trackId));
  finish();
}

void TabsChangeTrack::registerType() {
  StateActions::add<TabsChangeTrack>("TabsChangeTrack")
      .field("target", &TabsChangeTrack::target)
      .field("trackId", &TabsChangeTrack::trackId);
}

} // namespace kalimba
