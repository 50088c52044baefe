#pragma once

#include <functional>

#include "platform/scene/component.h"

namespace kalimba {

class UiPanel;

// Base of the modal screens: opening and closing are each screen's own, fading a panel in or
// out is shared.
class ScreenBase : public Component {
public:
  virtual void Open() {}
  virtual void Close() {}

protected:
  // Fades `panel` in (`show`) or out over `time` seconds with the default easing, then runs
  // `onComplete`. A panel already at the target (alpha about 1 to show, about 0 to hide) is left
  // alone and `onComplete` runs at once; so does it without a panel. Otherwise the fade starts
  // from the far end (0 to show, 1 to hide), not from the current alpha. Fades in progress are
  // not cancelled: overlapping ones all write the alpha, and the last to finish leaves its end.
  void HideShowPanel(UiPanel* panel, bool show, float time,
                     std::function<void()> onComplete = nullptr);
};

} // namespace kalimba
