#pragma once

#include "platform/scene/component.h"

namespace kalimba {

// Switches the platform's multi-touch input on before its first frame, so every finger reaches
// the scene (with it off, only the first finger down is reported). Main thread only.
class MuliTouchOn : public Component {
public:
  // Declares the type to the scene-file and clone tables; registerInstrumentTypes() calls it once.
  static void registerType();

protected:
  void onStarted() override;
};

} // namespace kalimba
