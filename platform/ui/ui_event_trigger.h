#pragma once

#include "platform/core/event.h"
#include "platform/ui/ui_interactive.h"

namespace kalimba {

// Lists of listeners for what happens to its object: clicked, or deselected (the selection moved
// elsewhere). Add one with add(), remove them all with removeAll(); raised in the input phase.
class UiEventTrigger : public UiInteractive {
public:
  static void registerType();

  Event<> clickList;
  Event<> deselectList;

  void onClick() override { clickList.raise(); }
  void onDeselect() override { deselectList.raise(); }
};

} // namespace kalimba
