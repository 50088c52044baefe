#pragma once

#include <string>

#include <gtest/gtest.h>

#include "platform/input/screen.h"
#include "platform/math/rect.h"
#include "platform/scene/world.h"
#include "platform/ui/ui_panel.h"
#include "platform/ui/ui_rect.h"
#include "platform/ui/ui_root.h"
#include "tests/support/world_fixture.h"

namespace kalimba::testing {

// Counts the UI input its object receives.
struct UiProbe : Component {
  int pointerDowns = 0;
  int clicks = 0;
  void onPointerDown() override { ++pointerDowns; }
  void onClick() override { ++clicks; }
};

inline void expectRect(const Rect& actual, const Rect& expected, const char* what) {
  EXPECT_NEAR(actual.x, expected.x, 1e-3) << what;
  EXPECT_NEAR(actual.y, expected.y, 1e-3) << what;
  EXPECT_NEAR(actual.width, expected.width, 1e-3) << what;
  EXPECT_NEAR(actual.height, expected.height, 1e-3) << what;
}

// A world on the hosts' 1920 x 1080 screen with a UI root 720 units high: 1.5 pixels per unit,
// 1280 x 720 units.
class UiFixture : public WorldFixture {
protected:
  UiFixture() { world().state<Screen>() = Screen{1920, 1080}; }

  UiRoot& makeRoot(int sortOrder = 0, const std::string& name = "ui") {
    UiRoot& root = world().createObject(name).addComponent<UiRoot>();
    root.sortOrder = sortOrder;
    return root;
  }

  // A new object under `parent` carrying T, placed at `at` (UI units, from the parent's bottom
  // left corner).
  template <class T> T& add(SceneObject& parent, const std::string& name, Rect at) {
    T& rect = world().createObject(name, &parent).template addComponent<T>();
    place(rect, at);
    return rect;
  }
  static void place(UiRect& rect, Rect at) {
    rect.anchorMin = rect.anchorMax = {0, 0};
    rect.offsetMin = {at.xMin(), at.yMin()};
    rect.offsetMax = {at.xMax(), at.yMax()};
    rect.updateAnchors();
  }
  // A panel filling `parent`.
  UiPanel& panel(SceneObject& parent, const std::string& name, float alpha = 1) {
    UiPanel& p = world().createObject(name, &parent).addComponent<UiPanel>();
    p.alpha = alpha;
    return p;
  }
};

} // namespace kalimba::testing
