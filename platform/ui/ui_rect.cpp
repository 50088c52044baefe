/*
 * Works out where each UI rectangle lies and how opaque it is. Layout is pulled from above:
 * updateAnchors first refreshes an anchor parent not yet stamped with this frame's counter, which
 * may do the same for its own parent, and then reads the parent's kept rectangle. layOutSubtree
 * pushes a change the other way, from an object down through its children.
 */
#include "platform/ui/ui_rect.h"

#include "platform/input/screen.h"
#include "platform/scene/scene_object.h"
#include "platform/scene/world.h"
#include "platform/ui/ui_panel.h"
#include "platform/ui/ui_placement.h"
#include "platform/ui/ui_root.h"

namespace kalimba {

namespace {
struct RefreshSwitch {
  bool forceUpdate = false;
};
} // namespace

bool& UiRect::forceUpdate(World& world) {
  return world.state<RefreshSwitch>().forceUpdate;
}

// Only looks the switch up, as the world is const; a world that has none counts as off.
bool UiRect::forceUpdate(const World& world) {
  const RefreshSwitch* s = world.findState<RefreshSwitch>();
  return s && s->forceUpdate;
}

void UiRect::Refresh() {
  if (alpha <= 0 && !forceUpdate(world()))
    return;
  updateAnchors();
  onRefresh();
}

void UiRect::updateAnchors() {
  const std::uint64_t frame = world().time().frameCount;
  Rect parent;
  Rect area;
  UiRoot* r = root();
  if (r)
    area = r->area();
  if (UiRect* p = anchorParent()) {
    // The stamp saves updating a shared parent again for each of its children. A parent at alpha 0
    // with forceUpdate off returns from Refresh at once, and its last rectangle is used.
    if (!p->anchored_ || p->anchoredFrame_ != frame)
      p->Refresh();
    parent = p->rect_;
  } else if (r) {
    parent = area;
  } else {
    // Outside any root: UI units are pixels.
    const Screen& screen = world().state<Screen>();
    parent = {0, 0, static_cast<float>(screen.width), static_cast<float>(screen.height)};
  }
  if (!r)
    area = parent;
  // The shape of the whole UI, not of the parent, picks the place: a row inside a panel moves
  // with the screen's orientation.
  const UiPlacement* place =
      UiPlacement::chosen(*this, area.height > 0 ? area.width / area.height : 1.0f);
  const Vector2 aMin = place ? place->anchorMin : anchorMin;
  const Vector2 aMax = place ? place->anchorMax : anchorMax;
  const Vector2 oMin = place ? place->offsetMin : offsetMin;
  const Vector2 oMax = place ? place->offsetMax : offsetMax;
  // With a parent at x 0 and 400 wide, an anchorMin.x of 0.5 and offsetMin.x of 10 give xMin 210;
  // an anchorMax.x of 1 and offsetMax.x of -10 give xMax 390.
  rect_ = Rect::MinMax(parent.xMin() + parent.width * aMin.x + oMin.x,
                       parent.yMin() + parent.height * aMin.y + oMin.y,
                       parent.xMin() + parent.width * aMax.x + oMax.x,
                       parent.yMin() + parent.height * aMax.y + oMax.y);
  anchored_ = true;
  anchoredFrame_ = frame;
}

Rect UiRect::screenRect() const {
  const UiRoot* r = root();
  const float s = r ? r->scale() : 1.0f;
  return {rect_.x * s, rect_.y * s, rect_.width * s, rect_.height * s};
}

float UiRect::effectiveAlpha() const {
  float a = alpha;
  // A panel on the same object fades its neighbours too, but a panel must not count its own alpha
  // twice. A label at 0.5 beside a panel at 0.5, under another at 0.5, comes to 0.125.
  const UiPanel* own = object().getComponent<UiPanel>();
  if (own && own != this)
    a *= own->alpha;
  for (const SceneObject* o = object().parent(); o; o = o->parent())
    if (const UiPanel* p = o->getComponent<UiPanel>())
      a *= p->alpha;
  return a;
}

bool UiRect::isShown() const {
  return isActiveAndEnabled() && effectiveAlpha() > 0;
}

UiRoot* UiRect::root() const {
  return object().getComponentInParent<UiRoot>(true);
}

// On each ancestor the rectangle is tested before the root, so one sharing an object with a root
// still counts. The search stops at the nearest root and never anchors to a rectangle above it.
UiRect* UiRect::anchorParent() const {
  for (const SceneObject* o = object().parent(); o; o = o->parent()) {
    if (UiRect* r = o->getComponent<UiRect>())
      return r;
    if (o->getComponent<UiRoot>())
      return nullptr;
  }
  return nullptr;
}

// Parents must go first: a child that finds its parent already stamped in this frame reads its
// rectangle as it is, even if the parent's anchors have changed since. An inactive object ends the
// descent, while a disabled rectangle is merely skipped and its children are still visited.
void layOutSubtree(SceneObject& o) {
  if (!o.activeInHierarchy())
    return;
  for (std::size_t i = 0; i < o.componentCount(); ++i)
    if (auto* r = dynamic_cast<UiRect*>(&o.component(i)); r && r->isActiveAndEnabled())
      r->updateAnchors();
  for (std::size_t i = 0; i < o.childCount(); ++i)
    layOutSubtree(*o.child(i));
}

void UiRect::onEnabled() {
  updateAnchors();
}

} // namespace kalimba
