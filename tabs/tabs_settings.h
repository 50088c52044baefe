#pragma once

#include "platform/state_machine/component_action.h"
#include "tabs/tabs_controller.h"

namespace kalimba {

// Screen-flow action: sets the player's settings preview and wait-for-user mode.
class TabsSettings : public ComponentAction<TabsController> {
public:
  // Declares the type and its fields to the scene-file and clone tables; registerTabsTypes()
  // calls it once.
  static void registerType();

  static constexpr const char* kTargetHint = "TabController target.";
  static constexpr const char* kIsPreviewHint = "Is Preview.";
  static constexpr const char* kWaitUserHint = "Wait User.";

  BoolVar isPreview;
  BoolVar waitUser;

  void onEnter() override;

  TabsController* player() const { return component(); }
};

} // namespace kalimba
