#pragma once

#include <string>
#include <vector>

#include "platform/math/rect.h"

namespace kalimba {

class SceneObject;
class UiBatch;
class UiDrawList;

// One thing of the UI a user sees, as a frame drew it: a button, an input, a label, a flat panel
// or a picture, in screen pixels (origin bottom left). A button's or an input's own label (a
// child object of it) is its text rather than an element of its own.
struct UiLayoutElement {
  enum class Kind { Button, Label, Input, Panel, Image };
  const SceneObject* object = nullptr;
  std::string name; // the object's path from its scene's root, names joined by '/'
  Kind kind = Kind::Panel;
  Rect rect; // what was drawn: the sprite's quad, or a bare label's rectangle
  std::string text;
  Rect textRect;            // the ink of the glyphs drawn for `text`; zero size without text
  bool interactive = false; // takes the pointer (a button, an input, an event trigger)
};

const char* nameOf(UiLayoutElement::Kind kind);

// The elements of a frame's UI from its draw list and the batch built from it (the texts as
// drawn, shortened or not, and their ink), in draw order. Read within the frame the list was
// built in.
std::vector<UiLayoutElement> uiLayoutOf(const UiDrawList& list, const UiBatch& batch);

} // namespace kalimba
