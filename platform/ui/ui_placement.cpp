/*
 * Registers the placement's fields and picks which placement, if any, applies to a rectangle at a
 * given aspect.
 */
#include "platform/ui/ui_placement.h"

#include "platform/data/component_types.h"
#include "platform/scene/scene_object.h"
#include "platform/ui/ui_rect.h"

namespace kalimba {

void UiPlacement::registerType() {
  ComponentTypes::add<UiPlacement>("UiPlacement")
      .field("aspectBelow", &UiPlacement::aspectBelow)
      .field("anchorMin", &UiPlacement::anchorMin)
      .field("anchorMax", &UiPlacement::anchorMax)
      .field("offsetMin", &UiPlacement::offsetMin)
      .field("offsetMax", &UiPlacement::offsetMax);
}

// With limits 1 and 0.6 on one object, aspect 0.5 takes 0.6, 0.8 takes 1, and 1.5 gives null. Of
// equal limits the earlier component wins.
const UiPlacement* UiPlacement::chosen(const UiRect& rect, float aspect) {
  const SceneObject& o = rect.object();
  const UiPlacement* best = nullptr;
  for (std::size_t i = 0; i < o.componentCount(); ++i) {
    const auto* p = dynamic_cast<const UiPlacement*>(&o.component(i));
    if (p && p->enabled() && aspect <= p->aspectBelow &&
        (!best || p->aspectBelow < best->aspectBelow))
      best = p;
  }
  return best;
}

} // namespace kalimba
