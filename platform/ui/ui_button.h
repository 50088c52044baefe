#pragma once

#include "platform/core/event.h"
#include "platform/ui/ui_interactive.h"

namespace kalimba {

// Makes its object's rectangle clickable. Every component of the object gets onClick (a
// handler beside the button, such as a record button, needs nothing else); `clickList` is for
// listeners added from code.
class UiButton : public UiInteractive {
public:
  static void registerType();

  Event<> clickList;

  void onClick() override { clickList.raise(); }
};

} // namespace kalimba
