#pragma once

#include "platform/state_machine/component_action.h"
#include "tabs/tabs_controller.h"

namespace kalimba {

// Screen-flow action: sets the player's play-mode preview, then starts (restarts) or stops it.
class TabsPlayMode : public ComponentAction<TabsController> {
public:
  // Declares the type and its fields to the scene-file and clone tables; registerTabsTypes()
  // calls it once.
  static void registerType();

  static constexpr const char* kTargetHint = "TabController target.";
  static constexpr const char* kIsPreviewHint = "Is Preview.";
  static constexpr const char* kStartPlayHint = "Is Play.";

  BoolVar isPreview;
  BoolVar startPlay;

  void onEnter() override;

  TabsController* player() const { return component(); }
};

} // namespace kalimba
