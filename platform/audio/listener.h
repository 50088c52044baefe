#pragma once

#include "platform/scene/component.h"

namespace kalimba {

// Where the world is heard from. Spatial voices are placed relative to its transform, and the
// components on its object that have an audio filter receive the final mix. The first enabled
// listener is the one in use.
class Listener : public Component {
public:
  // Declares the type and its fields to the scene-file and clone tables; registerPlatformTypes()
  // calls it once.
  static void registerType();

protected:
  void onEnabled() override;
  void onDisabled() override;
};

} // namespace kalimba
