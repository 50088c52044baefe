#pragma once

#include "platform/math/vector.h"
#include "platform/scene/component.h"

namespace kalimba {

// Moves its object to `position` (local) while the screen is no wider than `aspectBelow` times
// its height, as a phone held upright, and back to where the scene put it on wider screens: a
// thing beside the framed instrument on a wide screen, which an upright screen's framing leaves
// out of view, gets a place of its own there. Read when the object starts and every frame after,
// so a rotation moves it in the frame that sees it. Main thread only.
class UprightPosition : public Component {
public:
  static void registerType();

  float aspectBelow = 1;
  Vector3 position{0, 0, 0};

protected:
  void onStarted() override;
  void onFrame() override;

private:
  void place();

  Vector3 wide_{0, 0, 0};
};

} // namespace kalimba
