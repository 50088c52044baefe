#pragma once

#include <string>

#include "platform/math/color.h"
#include "platform/scene/handle.h"
#include "platform/ui/ui_rect.h"
#include "platform/ui/ui_text_align.h"

namespace kalimba {

class UiInput;

// One line of text in its rectangle, aligned left, centred or right, vertically centred on the
// capital letters. `fontSize` is the cap height in UI units; on screen it is fontSize x the
// root's scale in pixels. A label that shows a text input shows the input's text instead of its
// own `text` (see UiInput).
class UiLabel : public UiRect {
public:
  static void registerType();

  std::string text;
  int fontSize = 24;
  Color color = Color::white();
  UiTextAlign alignment = UiTextAlign::Left;
  bool visible = true;

  // The input whose text this label shows, or null.
  UiInput* input() const;

private:
  friend class UiInput;
  Handle<UiInput> input_;
};

} // namespace kalimba
