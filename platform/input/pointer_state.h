#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/input/input.h"
#include "platform/math/vector.h"

namespace kalimba {

// What a host's input events made of the fingers, the mouse and the keys since the last frame,
// for its InputSource to hand over in read(). Fingers get ids of their own (the lowest free, from
// 0), each finger held is reported every frame (Stationary when it did not move). The mouse is
// the primary pointer and, while its button is down, also a touch (id kMouseTouchId), so strikes
// and swipes work as a finger's do. A press and its release between two frames are seen pressed
// in the first frame and released in the next. Main thread; allocates nothing once warm.
class PointerState {
public:
  // Past every finger's id.
  static constexpr int kMouseTouchId = InputFrame::kMaxTouches;

  PointerState();

  // A finger by the host's own identity: a device and a finger on it. Positions are screen
  // pixels, origin bottom left.
  void fingerDown(std::int64_t device, std::int64_t finger, Vector2 at);
  void fingerMove(std::int64_t device, std::int64_t finger, Vector2 at);
  void fingerUp(std::int64_t device, std::int64_t finger, Vector2 at);
  // The mouse's (left) button and its moves.
  void mouseDown(Vector2 at);
  void mouseMove(Vector2 at);
  void mouseUp(Vector2 at);
  void key(Key key, bool down);
  // The mouse wheel turned by `notches` (positive away from the user).
  void wheel(float notches) { wheel_ += notches; }
  // Text typed while a text input has the focus ('\b' a backspace, '\n' a return).
  void typed(std::string_view text) { text_.append(text); }

  // The frame's touches, pointer, keys and text; then what was reported moves on (a lift to
  // Ended, Ended to gone, the rest to Stationary).
  void read(InputFrame& frame);

private:
  struct Finger {
    bool active = false;
    std::int64_t device = 0;
    std::int64_t id = 0;
    Vector2 position;
    TouchPhase phase = TouchPhase::Began;
    bool endPending = false; // lifted in the frame it landed: reported Ended in the next
  };
  static constexpr int kFingers = InputFrame::kMaxTouches;

  Finger* findFinger(std::int64_t device, std::int64_t finger);
  static void move(Finger& f, Vector2 at);
  static void lift(Finger& f, Vector2 at);
  void report(Finger& finger, int id, bool pointer, InputFrame& frame);

  std::array<Finger, kFingers> fingers_{};
  Finger mouseTouch_;
  Vector2 pointer_;
  bool pointerHeld_ = false;
  bool pointerReleasePending_ = false;
  bool pointerPressedThisFrame_ = false;
  std::uint32_t keys_ = 0;
  std::uint32_t keysReleasePending_ = 0;
  std::uint32_t keysPressedThisFrame_ = 0;
  std::string text_;
  float wheel_ = 0;
};

} // namespace kalimba
