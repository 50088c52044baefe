#pragma once

#include "platform/scene/component.h"

namespace kalimba::app {

// On the sound panel: while it shows, the "Volume" and "Room" settings its buttons store reach
// the master bus in the same frame, so a change is heard at once. Main thread only.
class SoundPanel : public Component {
public:
  // Declares the type; registerAppTypes() calls it once.
  static void registerType();

protected:
  void onFrame() override;
};

} // namespace kalimba::app
