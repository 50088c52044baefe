#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "platform/input/input.h"
#include "platform/math/vector.h"
#include "platform/scene/handle.h"
#include "platform/scene/scene_object.h"

namespace kalimba {

class Camera;
class UiRect;
class UiRoot;
class World;

// Routes the pointer (the mouse, and each finger) to the UI and then to the scene, in the input
// phase, right after the frame's input is read and before any component sees it. World state,
// made by install(); every UiRoot installs it.
//
// - A pointer going down is offered to the topmost UI rectangle under it, in draw order, that
//   takes the pointer (UiInteractive) and is shown (active, effective alpha above 0: a hidden
//   screen swallows nothing). Every component of that object gets onPointerDown, and the pointer
//   (that finger, until it lifts) is marked as over the UI, which the instrument does not play.
// - Otherwise it goes to the nearest box volume under it through the main camera (the enabled
//   camera tagged "MainCamera", else the first): every component of that object gets
//   onPointerDown.
// - Either way the selection moves to what was hit (or to nothing); the object that lost it
//   gets onDeselect on its UiInteractive components.
// - A pointer coming up over the same UI object it went down on clicks it: every component of
//   that object gets onClick. A cancelled touch clicks nothing.
// - A touch that is the pointer's own stroke (Touch::fromPointer) is not offered again: it is
//   over the UI exactly when the pointer's last press was.
// - The frame's typed and pasted text goes to the selected object's UiInput, if any.
class UiEvents final : public InputFilter {
public:
  // Makes the world's event system if needed and hooks it to the world's Input.
  static UiEvents& install(World& world);

  // The topmost shown UI rectangle at `screen` (pixels) that takes the pointer, or null.
  UiRect* hitTest(Vector2 screen);

  void filter(InputFrame& frame) override;

  // The pointers held now click nothing when they lift: a list took their stroke as a drag.
  void cancelClicks();

private:
  static constexpr int kMouse = -1;
  struct Press {
    int pointer = 0; // kMouse or a finger id
    bool overUi = false;
    Handle<SceneObject> down; // the UI object it went down on
  };

  void down(int pointer, Vector2 at, bool& overUi);
  void up(int pointer, Vector2 at, bool click);
  Press* press(int pointer);

  World* world_ = nullptr;
  bool mouseHeld_ = false;
  bool mouseOverUi_ = false; // the mouse's last press went down on the UI
  std::array<Press, InputFrame::kMaxTouches + 1> presses_{};
  int pressCount_ = 0;
  std::vector<UiRoot*> roots_;
};

} // namespace kalimba
