/*
 * Passes the bound track index to the player and finishes in the same call.
 */
#include "tabs/tabs_change_track.h"

#include "platform/scene/scene_object.h"

namespace kalimba {

void TabsChangeTrack::onEnter() {
  // Indexes wrap by remainder: with 5 songs, 7 selects song 2.
  if (TabsController* p = component())
    p->ChangeTrack(value(trackId));
  finish();
}

void TabsChangeTrack::registerType() {
  StateActions::add<TabsChangeTrack>("TabsChangeTrack")
      .field("target", &TabsChangeTrack::target)
      .field("trackId", &TabsChangeTrack::trackId);
}

} // namespace kalimba
