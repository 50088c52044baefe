#pragma once

#include "platform/state_machine/component_action.h"
#include "tabs/tabs_controller.h"

namespace kalimba {

// Screen-flow action: selects a song of the player by index.
class TabsChangeTrack : public ComponentAction<TabsController> {
public:
  // Declares the type and its fields to the scene-file and clone tables; registerTabsTypes()
  // calls it once.
  static void registerType();

  static constexpr const char* kTargetHint = "TabController target.";
  static constexpr const char* kTrackIdHint = "Track Id.";

  IntVar trackId;

  void onEnter() override;

  TabsController* player() const { return component(); }
};

} // namespace kalimba
