#pragma once

#include "platform/math/vector.h"
#include "platform/scene/component.h"

namespace kalimba {

class UiRect;

// Another place for the UiRect on the same object, taken while the UI root's area is no wider
// than `aspectBelow` times its height: the rectangle's own anchors and offsets are its place on
// the widest shapes, and a placement (or several, the narrowest fitting one wins) moves it on
// narrower ones, such as a phone held upright. The fields mean what the rectangle's own mean.
// Read whenever the rectangle updates its anchors, which a root does when its shape changes.
// Main thread only.
class UiPlacement : public Component {
public:
  static void registerType();

  float aspectBelow = 1;
  Vector2 anchorMin{0, 0};
  Vector2 anchorMax{1, 1};
  Vector2 offsetMin{0, 0};
  Vector2 offsetMax{0, 0};

  // The placement on `rect`'s object for an area `aspect` (width / height) wide, or null when
  // the rectangle keeps its own.
  static const UiPlacement* chosen(const UiRect& rect, float aspect);
};

} // namespace kalimba
