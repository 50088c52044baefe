#pragma once

#include <vector>

#include "platform/scene/component.h"
#include "platform/scene/handle.h"

namespace kalimba {

class UiRect;
class World;

// Refreshes a list of UI rectangles every frame, in order, skipping invisible ones (alpha 0 or
// less) while `OptimizedUpdate` is on. At creation it sets the world's ForceUpdate switch, which
// lets the toolkit refresh invisible rectangles too, to the negation of `OptimizedUpdate`, and
// becomes the world's Instance.
class RectRefresher : public Component {
public:
  static void registerType();

  bool OptimizedUpdate = true;

  // The most recently created refresher, or null.
  static RectRefresher* Instance(const World& world);
  // The toolkit's switch (UiRect::forceUpdate), one per world, false in a new world.
  static bool& ForceUpdate(World& world);

  // Empty from creation on; rectangles destroyed meanwhile are skipped.
  std::vector<Handle<UiRect>>& Rects() { return rects_; }
  void Rects(std::vector<Handle<UiRect>> rects) { rects_ = std::move(rects); }

protected:
  void onCreated() override;
  void onFrame() override;

private:
  struct Statics {
    Handle<RectRefresher> instance;
  };

  std::vector<Handle<UiRect>> rects_;
};

} // namespace kalimba
