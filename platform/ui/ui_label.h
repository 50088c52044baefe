#pragma once

#include <string>

#include "platform/math/color.h"
#include "platform/ui/ui_rect.h"
#include "platform/ui/ui_text_align.h"

namespace kalimba {

// One line of text in its rectangle, aligned left, centred or right, vertically centred on the
// capital letters. `fontSize` is the cap height in UI units; on screen it is fontSize x the
// root's scale in pixels. A text input writes its text into its label.
class UiLabel : public UiRect {
public:
  static void registerType();

  std::string text;
  int fontSize = 24;
  Color color = Color::white();
  UiTextAlign alignment = UiTextAlign::Left;
  bool visible = true;
};

} // namespace kalimba
