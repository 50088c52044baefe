/*
 * Refreshes the player's hint overlay on entry and finishes in the same call, player or not.
 */
#include "tabs/tabs_hints.h"

#include "platform/scene/scene_object.h"

namespace kalimba {

void TabsHints::onEnter() {
  if (TabsController* p = component())
    p->ShowHints();
  finish();
}

void TabsHints::registerType() {
  StateActions::add<TabsHints>("TabsHints").field("target", &TabsHints::target);
}

} // namespace kalimba
