#pragma once

#include "platform/state_machine/component_action.h"
#include "tabs/tabs_controller.h"

namespace kalimba {

// Screen-flow action: shows the hints the "NotesHints" setting asks for on the model of the
// player's song, in place: the song keeps its place and its markers.
class TabsHints : public ComponentAction<TabsController> {
public:
  // Declares the type and its fields to the scene-file and clone tables; registerTabsTypes()
  // calls it once.
  static void registerType();

  void onEnter() override;
};

} // namespace kalimba
