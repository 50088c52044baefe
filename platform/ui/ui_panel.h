#pragma once

#include "platform/ui/ui_rect.h"

namespace kalimba {

// A rectangle that holds others: its alpha multiplies the alpha of everything under it (panels
// nest), so fading a panel fades the whole screen on it. Draws nothing itself.
class UiPanel : public UiRect {
public:
  static void registerType();
};

} // namespace kalimba
