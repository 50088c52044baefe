#pragma once

#include <cstdint>

#include "platform/math/rect.h"
#include "platform/math/vector.h"
#include "platform/scene/component.h"

namespace kalimba {

class SceneObject;
class UiRoot;
class World;

// A rectangle of the UI, anchored to its anchor parent: the nearest UiRect on an ancestor
// object, else the UI root's whole area. Each corner is a share of the parent's rectangle plus an
// offset in UI units:
//   xMin = parent.xMin + parent.width * anchorMin.x + offsetMin.x  (and so on for y and Max)
// The defaults fill the parent. UI units are the root's: origin bottom left, y up, the root's
// manual height from bottom to top (see UiRoot). A UiPlacement on the same object replaces the
// four fields on narrower shapes of the root. Main thread only.
//
// Layout is kept, not recomputed for every rectangle every frame: a rectangle updates its
// anchors when it is enabled, when its root's scale or size changes, and when it is refreshed.
// The refresh (the rectangle's per-frame work) is run by whoever keeps a list of rectangles to
// refresh, and by the toolkit on an anchor parent when a rectangle anchored to it updates; at
// alpha 0 or less it does nothing unless the world's forceUpdate switch is on.
class UiRect : public Component {
public:
  // Own alpha, 0 (invisible) to 1 (opaque). A panel's alpha also applies to everything on it.
  float alpha = 1;
  Vector2 anchorMin{0, 0};
  Vector2 anchorMax{1, 1};
  Vector2 offsetMin{0, 0};
  Vector2 offsetMax{0, 0};

  // When true, refreshes run even for rectangles whose alpha is 0 or less. World state, false in
  // a new world; the shell's refresher sets it.
  static bool& forceUpdate(World& world);
  static bool forceUpdate(const World& world);

  // The per-frame refresh: returns at once when alpha <= 0 and forceUpdate is off; otherwise
  // updates the anchors and runs the rectangle's own refresh work.
  void Refresh();
  // Recomputes the rectangle from its anchor parent's, refreshing that parent first if it has
  // not updated its anchors in this frame.
  void updateAnchors();

  // The rectangle in UI units as of its last anchor update.
  Rect rect() const { return rect_; }
  // The same in screen pixels (origin bottom left), through the root's scale.
  Rect screenRect() const;
  // Own alpha times the alpha of every UiPanel on an ancestor object.
  float effectiveAlpha() const;
  // Enabled, on an object active in the hierarchy, and effective alpha above 0: drawn and able
  // to take the pointer.
  bool isShown() const;
  // The nearest UiRoot on this object or an ancestor, or null.
  UiRoot* root() const;
  // The nearest UiRect on an ancestor object, or null (anchored to the root).
  UiRect* anchorParent() const;
  // The frame counter at the last anchor update; false before the first.
  bool anchored() const { return anchored_; }
  std::uint64_t anchoredFrame() const { return anchoredFrame_; }

  // Declares the fields every rectangle has, for the registerType() of each kind.
  template <class Builder> static Builder& declareFields(Builder& builder) {
    return builder.field("alpha", &UiRect::alpha)
        .field("anchorMin", &UiRect::anchorMin)
        .field("anchorMax", &UiRect::anchorMax)
        .field("offsetMin", &UiRect::offsetMin)
        .field("offsetMax", &UiRect::offsetMax);
  }

protected:
  // The kind's own per-frame work, after the anchors; runs only when the refresh is not gated.
  virtual void onRefresh() {}
  // Anchors at once, so a rectangle shown in a frame is placed in that frame's picture. Kinds
  // that override it call this first.
  void onEnabled() override;

private:
  Rect rect_;
  std::uint64_t anchoredFrame_ = 0;
  bool anchored_ = false;
};

// Updates the anchors of every enabled rectangle on `o` and below it, parents first.
void layOutSubtree(SceneObject& o);

} // namespace kalimba
