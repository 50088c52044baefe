/*
 * Refreshes the listed live rectangles once a frame and makes the latest refresher created the one
 * lookups return.
 */
#include "shell/rect_refresher.h"

#include "platform/data/component_types.h"
#include "platform/scene/world.h"
#include "platform/ui/ui_rect.h"
#include "shell/registered.h"

namespace kalimba {

void RectRefresher::registerType() {
  ComponentTypes::add<RectRefresher>("RectRefresher")
      .field("OptimizedUpdate", &RectRefresher::OptimizedUpdate);
}

RectRefresher* RectRefresher::Instance(const World& world) {
  const Statics* s = world.findState<Statics>();
  return s ? registered(s->instance) : nullptr;
}

bool& RectRefresher::ForceUpdate(World& world) {
  return UiRect::forceUpdate(world);
}

void RectRefresher::onCreated() {
  rects_.clear();
  world().state<Statics>().instance = this;
  // OptimizedUpdate is read for the switch just here; changing it later alters the skipping in
  // onFrame but not the switch.
  ForceUpdate(world()) = !OptimizedUpdate;
}

void RectRefresher::onFrame() {
  // By index: a refresh may change the list.
  for (std::size_t i = 0; i < rects_.size(); ++i) {
    UiRect* rect = rects_[i].get();
    // A handle can still give a rectangle that is waiting for destruction, so null alone is not
    // enough.
    if (rect == nullptr || rect->isDestroyed())
      continue;
    if (!OptimizedUpdate || rect->alpha > 0)
      rect->Refresh();
  }
}

} // namespace kalimba
