#pragma once

#include <memory>

#include "platform/render/text/font.h"

namespace kalimba::testing {

// The face the app draws with, by its Debian path rather than Font::defaultPath(): a
// KALIMBA_FONT of the caller's must not change what these tests see.
inline std::unique_ptr<Font> loadDejaVuSans() {
  return Font::load("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf");
}

} // namespace kalimba::testing
