#pragma once

#include "platform/scene/handle.h"
#include "platform/state_machine/state_action.h"

namespace kalimba {

class TabsController;

// Screen-flow action: selects a song of the player by index.
class TabsChangeTrack : public StateAction {
public:
  // Declares the type and its fields to the scene-file and clone tables; registerTabsTypes()
  // calls it once.
  static void registerType();

  static constexpr const char* kTargetHint = "TabController target.";
  static constexpr const char* kTrackIdHint = "Track Id.";

  ObjectVar target;
  IntVar trackId;

  void onInit() override;
  void onReset() override;
  void onEnter() override;

  TabsController* player() const { return _target.get(); }

private:
  Handle<TabsController> _target;
};

} // namespace kalimba
