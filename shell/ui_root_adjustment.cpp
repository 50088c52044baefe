#include "shell/ui_root_adjustment.h"

#include <cmath>
#include <limits>

#include "platform/data/component_types.h"
#include "platform/input/screen.h"
#include "platform/scene/scene_object.h"
#include "platform/scene/world.h"
#include "platform/ui/ui_root.h"

namespace kalimba {

void UIRootAdjustment::registerType() {
  ComponentTypes::add<UIRootAdjustment>("UIRootAdjustment")
      .field("targetHeight", &UIRootAdjustment::targetHeight);
}

std::optional<int> UIRootAdjustment::ManualHeight(int width, int height,
                                                  std::int32_t targetHeight) {
  if (width <= 0 || height <= 0)
    return std::nullopt;
  if (width > height)
    return targetHeight;
  const float ratio = static_cast<float>(height) / static_cast<float>(width);
  const float scaled = ratio * static_cast<float>(targetHeight);
  // The default rounding mode takes halves to the even neighbour; a height beyond int (a huge
  // target on a very tall screen) stops at its end rather than wrapping.
  constexpr float kLimit = 2147483648.0f;
  if (scaled >= kLimit)
    return std::numeric_limits<int>::max();
  if (scaled < -kLimit)
    return std::numeric_limits<int>::min();
  return static_cast<int>(std::nearbyint(scaled));
}

void UIRootAdjustment::onCreated() {
  mRoot = object().getComponent<UiRoot>();
  // The root scaled itself when it was enabled, before this could set its height.
  if (adjust() && mRoot->isActiveAndEnabled())
    mRoot->recompute();
}

void UIRootAdjustment::onFrame() {
  adjust();
}

bool UIRootAdjustment::adjust() {
  if (!mRoot)
    return false;
  const Screen& screen = world().state<Screen>();
  const std::optional<int> height = ManualHeight(screen.width, screen.height, targetHeight);
  if (!height)
    return false;
  mRoot->manualHeight = *height;
  return true;
}

} // namespace kalimba
