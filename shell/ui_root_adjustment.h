#pragma once

#include <cstdint>
#include <optional>

#include "platform/scene/component.h"
#include "platform/scene/handle.h"

namespace kalimba {

class UiRoot;

// Keeps the shorter side of the screen spanning about `targetHeight` UI units: sets the UI root's
// manual height on its own object at creation (and has the root scale by it at once) and then
// every frame.
class UIRootAdjustment : public Component {
public:
  static void registerType();

  std::int32_t targetHeight = 720;

  // The manual height for a screen of width x height pixels: targetHeight in landscape, else
  // height / width x targetHeight in single precision, rounded to the nearest integer with
  // halves to even. Nothing for a width or height of 0 or less (no screen to fit yet).
  static std::optional<int> ManualHeight(int width, int height, std::int32_t targetHeight);

protected:
  void onCreated() override;
  void onFrame() override;

private:
  // False when there is nothing to set: no root, or no screen.
  bool adjust();

  Handle<UiRoot> mRoot;
};

} // namespace kalimba
