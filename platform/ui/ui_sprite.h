#pragma once

#include <string>

#include "platform/math/color.h"
#include "platform/ui/ui_rect.h"

namespace kalimba {

// A filled rectangle: flat `color` when `image` is empty, else a picture (a PNG path relative to
// the content folder) tinted by `color`. A picture may be a sheet of `frames` equal cells laid
// out left to right, of which `frame` is shown.
class UiSprite : public UiRect {
public:
  static void registerType();

  std::string image;
  Color color = Color::white();
  int frame = 0;
  int frames = 1;
};

} // namespace kalimba
