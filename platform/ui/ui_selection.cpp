/*
 * Moves the UI focus and notifies both objects' components.
 */
#include "platform/ui/ui_selection.h"

#include "platform/ui/ui_interactive.h"

namespace kalimba {

namespace {
template <class F> void forInteractive(SceneObject& o, F&& fn) {
  const std::size_t n = o.componentCount();
  // Components added by a callback are not visited, and removals cannot push the index past the
  // end.
  for (std::size_t i = 0; i < n && i < o.componentCount(); ++i)
    if (auto* c = dynamic_cast<UiInteractive*>(&o.component(i)); c && !c->isDestroyed())
      fn(*c);
}
} // namespace

void UiSelection::change(SceneObject* object) {
  SceneObject* old = selected_.get();
  if (old == object)
    return;
  // Stored before onDeselect runs, so listeners already see the new selection.
  selected_ = object;
  // Handles: a deselect listener may destroy either object.
  const Handle<SceneObject> next(object);
  if (old)
    forInteractive(*old, [](UiInteractive& c) { c.onDeselect(); });
  // Skipped when a deselect listener destroyed or replaced it.
  if (SceneObject* n = next.get(); n && selected_.get() == n)
    forInteractive(*n, [](UiInteractive& c) { c.onSelect(); });
}

} // namespace kalimba
