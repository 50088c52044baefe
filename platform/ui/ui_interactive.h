#pragma once

#include "platform/scene/component.h"

namespace kalimba {

// What makes a UI rectangle take the pointer: a rectangle whose object carries an enabled
// component of this kind (a button, a text input, an event trigger) is a target of pointer-down,
// up and click, and holds the pointer so that it is not also a touch of the scene below. Other
// rectangles (panels, labels, sprites) let the pointer through.
class UiInteractive : public Component {
public:
  // Called on the main thread when the selection moves to, or away from, this object.
  virtual void onSelect() {}
  virtual void onDeselect() {}
};

} // namespace kalimba
