#pragma once

#include "platform/scene/component.h"
#include "platform/scene/handle.h"
#include "shell/screen_base.h"

namespace kalimba {

// Closes `screen` when its object is clicked: the Close button of a modal screen.
class CloseScreenButton : public Component {
public:
  static void registerType();

  Handle<ScreenBase> screen;

  void onClick() override {
    if (ScreenBase* target = screen.get())
      target->Close();
  }
};

} // namespace kalimba
