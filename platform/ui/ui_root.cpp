/*
 * Fits the UI to the screen and keeps the world's list of enabled roots. measure() turns the
 * screen's size into a scale and an area and reports whether either changed; recompute() then lays
 * out the subtree. Enabling forces this once, and the after-frame work repeats it when due.
 */
#include "platform/ui/ui_root.h"

#include <algorithm>

#include "platform/data/component_types.h"
#include "platform/input/screen.h"
#include "platform/scene/world.h"
#include "platform/ui/ui_events.h"
#include "platform/ui/ui_rect.h"

namespace kalimba {

namespace {
// The enabled roots, in the order they were enabled.
struct RootList {
  std::vector<Handle<UiRoot>> roots;
};

} // namespace

void UiRoot::registerType() {
  ComponentTypes::add<UiRoot>("UiRoot")
      .field("manualHeight", &UiRoot::manualHeight)
      .field("skipFrames", &UiRoot::skipFrames)
      .field("sortOrder", &UiRoot::sortOrder);
}

bool UiRoot::measure() {
  const Screen& screen = world().state<Screen>();
  // At least one pixel each way, so an empty screen never leads to a division by zero.
  const float height = static_cast<float>(std::max(screen.height, 1));
  const float width = static_cast<float>(std::max(screen.width, 1));
  // A manual height of 0 or less makes one unit one pixel.
  const float units = manualHeight > 0 ? static_cast<float>(manualHeight) : height;
  // A 1920 x 1080 screen with manualHeight 720 gives scale 1.5 and an area of 1280 x 720 units.
  const float scale = height / units;
  const Vector2 size{width / scale, units};
  const bool changed = !computed_ || scale != scale_ || size != size_;
  scale_ = scale;
  size_ = size;
  computed_ = true;
  return changed;
}

Rect UiRoot::area() {
  if (!computed_)
    measure();
  return rect();
}

void UiRoot::recompute(bool force) {
  // measure() stands first so that it runs even when forced; swapped, a forced layout could use
  // the old size.
  if (measure() || force)
    layOut();
}

void UiRoot::layOut() {
  layOutSubtree(object());
}

void UiRoot::onCreated() {
  UiEvents::install(world());
}

void UiRoot::onEnabled() {
  world().state<RootList>().roots.emplace_back(this);
  // Forced because area() may have measured this root already, and measure() would then report no
  // change.
  recompute(true);
}

void UiRoot::onDisabled() {
  auto& roots = world().state<RootList>().roots;
  // Handles whose root is gone are dropped on the same pass.
  std::erase_if(roots, [this](const Handle<UiRoot>& h) { return !h || h.get() == this; });
}

void UiRoot::onAfterFrame() {
  if (!skipFrames || world().time().frameCount % 3 == 0)
    recompute();
}

void UiRoot::roots(const World& world, std::vector<UiRoot*>& out) {
  out.clear();
  const RootList* list = world.findState<RootList>();
  if (!list)
    return;
  for (const Handle<UiRoot>& h : list->roots) {
    UiRoot* r = h.get();
    if (!r || !r->isActiveAndEnabled())
      continue;
    // Insertion keeps equal orders in the order they were enabled, and allocates nothing.
    auto at = std::upper_bound(out.begin(), out.end(), r->sortOrder,
                               [](int order, const UiRoot* o) { return order < o->sortOrder; });
    out.insert(at, r);
  }
}

} // namespace kalimba
