#pragma once

#include "platform/scene/component.h"
#include "platform/scene/handle.h"

namespace kalimba {
class UiInput;
class UiLabel;
} // namespace kalimba

namespace kalimba::app {

// Beside a UiButton of the sound panel: a click takes the path typed into `input` (FILE or
// FILE:PRESET, a soundfont or a folder of sample files named by note), loads it and keeps it as
// the voice; `status` then says which voice plays, or why the path was refused (the voice kept
// before stays). Main thread only.
class VoiceFileButton : public Component {
public:
  // Declares the type and its fields; registerAppTypes() calls it once.
  static void registerType();

  Handle<UiInput> input;
  Handle<UiLabel> status;

  void onClick() override;
};

} // namespace kalimba::app
