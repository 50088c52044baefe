#pragma once

#include <cstdint>
#include <string>

#include "platform/scene/component.h"
#include "platform/scene/handle.h"

namespace kalimba::app {

class MidiImportScreen;

// Beside a UiButton of the MIDI import screen: a click asks `screen` for `action` (with `row`
// for "select"). Main thread only.
class MidiImportButton : public Component {
public:
  // Declares the type and its fields; registerAppTypes() calls it once.
  static void registerType();

  Handle<MidiImportScreen> screen;
  std::string action;
  std::int32_t row = 0;

  void onClick() override;
};

} // namespace kalimba::app
