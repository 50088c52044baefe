/*
 * Fades a panel between alpha 0 and 1 with a tween, or calls back at once when there is nothing to
 * fade.
 */
#include "shell/screen_base.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

#include "platform/scene/handle.h"
#include "platform/tween.h"
#include "platform/ui/ui_panel.h"

namespace kalimba {

namespace {

// Equal within a few units in the last place, and exactly so near zero.
bool approximately(float a, float b) {
  // The tolerance scales with the larger value: 0.9999995 counts as 1, but 0.000001 does not count
  // as 0, since its tolerance is only 1e-12.
  const float scale = std::max(std::fabs(a), std::fabs(b));
  return std::fabs(b - a) <
         std::max(1e-6f * scale, std::numeric_limits<float>::denorm_min() * 8.0f);
}

} // namespace

void ScreenBase::HideShowPanel(UiPanel* panel, bool show, float time,
                               std::function<void()> onComplete) {
  const float target = show ? 1.0f : 0.0f;
  if (panel == nullptr || approximately(panel->alpha, target)) {
    if (onComplete)
      onComplete();
    return;
  }
  // A handle, not the raw pointer, because the panel may be destroyed before the tween ends.
  Handle<UiPanel> faded(panel);
  Tweens::Value(
      panel->object(), 1.0f - target, target, time,
      [faded](float value) {
        if (faded)
          faded->alpha = value;
      },
      std::move(onComplete));
}

} // namespace kalimba
