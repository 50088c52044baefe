#pragma once

#include <vector>

#include "platform/math/rect.h"
#include "platform/math/vector.h"
#include "platform/scene/component.h"

namespace kalimba {

class World;

// The top of a UI: scales its rectangles so that `manualHeight` UI units span the screen's
// height; the width in UI units follows the screen's shape. Roots draw and take the pointer in
// `sortOrder` (lower first, so a higher one is on top; equal orders in the order they were
// enabled). Main thread only.
//
// The scale is computed when the root is enabled and then in its after-frame work: with
// `skipFrames` on (the default) only on frames whose counter is a multiple of 3, else every
// frame. When the scale or the size changes, every rectangle under the root updates its anchors.
class UiRoot : public Component {
public:
  static void registerType();

  int manualHeight = 720;
  bool skipFrames = true;
  int sortOrder = 0;

  // Screen pixels per UI unit.
  float scale() const { return scale_; }
  // The root's area in UI units: (screen width / scale, manualHeight).
  Vector2 size() const { return size_; }
  Rect rect() const { return {0, 0, size_.x, size_.y}; }
  // rect(), measured first if the root has never been.
  Rect area();
  // Reads the screen and manual height now; lays out the rectangles under the root if the scale
  // or the size changed (or if `force`).
  void recompute(bool force = false);

  // The enabled roots of a world on active objects, in draw order. Allocates nothing once `out`
  // has the capacity.
  static void roots(const World& world, std::vector<UiRoot*>& out);

protected:
  void onCreated() override;
  void onEnabled() override;
  void onDisabled() override;
  void onAfterFrame() override;

private:
  // Reads the screen and the manual height; true when the scale or the size changed.
  bool measure();
  void layOut();

  float scale_ = 1;
  Vector2 size_{0, 0};
  bool computed_ = false;
};

} // namespace kalimba
