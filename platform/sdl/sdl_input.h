#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/input/input.h"
#include "platform/input/pointer_state.h"
#include "platform/math/vector.h"

namespace kalimba {

// Input from SDL's event queue. pump() drains the queue once per frame, before the world steps;
// read() hands the frame what came. The mouse is the primary pointer and, while its left button
// is down, also a touch (id kMouseTouchId), so strikes and swipes work as a finger's do; SDL's
// finger events are touches with ids of their own (the lowest free, from 0), each finger held
// reported every frame (Stationary when it did not move); the mouse events SDL makes up from
// touches are dropped, so one finger never strikes twice. A press and its release within one frame
// are seen pressed for that frame and released in the next. While a text input has the focus, keys
// give text and no key presses; Ctrl with A, C, V or X gives its control code, an editing command.
class SdlInput final : public InputSource {
public:
  // Past every finger's id.
  static constexpr int kMouseTouchId = PointerState::kMouseTouchId;

  SdlInput();
  ~SdlInput() override;

  // Sizes for mapping event coordinates to screen pixels (origin bottom left).
  void setSizes(int windowWidth, int windowHeight, int pixelWidth, int pixelHeight);
  // Asked on every key: true while a text input has the focus.
  void setTextFocus(std::function<bool()> focused) { textFocus_ = std::move(focused); }

  // Drains SDL's event queue. Main thread.
  void pump();
  void read(std::uint64_t frameCount, InputFrame& frame) override;

  // What the host acts on itself, from the events pumped so far.
  bool quitRequested() const { return quit_; }
  // Escape was pressed (and no text input had the focus); reading clears it.
  bool takeEscape();
  // The window's new size in window coordinates, once after each resize.
  std::optional<std::pair<int, int>> takeResize();
  // The last accelerometer reading in units of g, where SDL has an accelerometer.
  std::optional<Vector3> acceleration() const { return acceleration_; }
  // When the presses the last pump() took in happened (the mouse's button, fingers and keys going
  // down), from their events' timestamps on sdlSeconds()'s clock, in the order they came.
  const std::vector<double>& pressTimes() const { return pressTimes_; }

private:
  Vector2 toPixels(float x, float y) const;     // window coordinates, y down
  Vector2 fingerPixels(float x, float y) const; // normalised, y down
  void key(int keycode, bool down, int modifiers);
  void textCommand(int keycode);

  PointerState state_;
  std::function<bool()> textFocus_;
  bool quit_ = false;
  bool escape_ = false;
  std::optional<std::pair<int, int>> resized_;
  std::optional<Vector3> acceleration_;
  std::vector<double> pressTimes_;
  void* sensor_ = nullptr;
  int windowWidth_ = 1, windowHeight_ = 1, pixelWidth_ = 1, pixelHeight_ = 1;
};

} // namespace kalimba
