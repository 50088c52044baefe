#pragma once

#include "platform/scene/component.h"

namespace kalimba {

// Fixes the host's frame pacing when it is created: 60 frames per second, or the display's own
// rate when not enabled, and the vertical sync count either way. Main thread only.
class SetFramerate : public Component {
public:
  // Declares the type and its fields to the scene-file and clone tables; registerInstrumentTypes()
  // calls it once.
  static void registerType();

  static constexpr int kFrameRate = 60;

  // Editor data.
  bool IsEnabled = true;
  int Vsync = 0;

protected:
  void onCreated() override;
};

} // namespace kalimba
