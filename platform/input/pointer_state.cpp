/*
 * Host events change the finger slots, the mouse touch and the key bits at once; read() copies
 * them into an InputFrame and then steps them on. A release that comes before its press was read
 * is only marked pending, and read() carries it out after reporting the press. A frame here is the
 * span between two calls of read().
 */
#include "platform/input/pointer_state.h"

namespace kalimba {

namespace {

// The key's value must be below 32, as a larger shift of a 32-bit value is undefined.
constexpr std::uint32_t keyBit(Key key) {
  return 1u << static_cast<std::uint32_t>(key);
}

} // namespace

PointerState::PointerState() {
  text_.reserve(64);
}

// A finger in Ended is skipped, so one that lands again under the same identity before the next
// read() gets a slot of its own.
PointerState::Finger* PointerState::findFinger(std::int64_t device, std::int64_t finger) {
  for (Finger& f : fingers_)
    if (f.active && f.device == device && f.id == finger && f.phase != TouchPhase::Ended)
      return &f;
  return nullptr;
}

void PointerState::move(Finger& f, Vector2 at) {
  if (!f.active || f.endPending || f.phase == TouchPhase::Ended)
    return;
  f.position = at;
  // Began must survive a move until it is reported, or no frame would show the landing.
  if (f.phase != TouchPhase::Began)
    f.phase = TouchPhase::Moved;
}

void PointerState::lift(Finger& f, Vector2 at) {
  if (!f.active || f.endPending || f.phase == TouchPhase::Ended)
    return;
  if (f.phase == TouchPhase::Began) {
    // The phase stays Began for the next read(), and `at` is dropped: the finger ends where it
    // last was.
    f.endPending = true;
  } else {
    f.position = at;
    f.phase = TouchPhase::Ended;
  }
}

// With every slot busy the finger is dropped, and its later moves and lift find nothing.
void PointerState::fingerDown(std::int64_t device, std::int64_t finger, Vector2 at) {
  if (findFinger(device, finger))
    return;
  // The lowest free slot is the finger's id; a slot whose lift is still to be reported is busy.
  for (Finger& f : fingers_)
    if (!f.active) {
      f = Finger{true, device, finger, at, TouchPhase::Began, false};
      return;
    }
}

void PointerState::fingerMove(std::int64_t device, std::int64_t finger, Vector2 at) {
  if (Finger* f = findFinger(device, finger))
    move(*f, at);
}

void PointerState::fingerUp(std::int64_t device, std::int64_t finger, Vector2 at) {
  if (Finger* f = findFinger(device, finger))
    lift(*f, at);
}

void PointerState::mouseDown(Vector2 at) {
  pointer_ = at;
  if (!mouseTouch_.active || mouseTouch_.phase == TouchPhase::Ended)
    mouseTouch_ = Finger{true, 0, 0, pointer_, TouchPhase::Began, false};
  pointerHeld_ = true;
  pointerPressedThisFrame_ = true;
  pointerReleasePending_ = false;
}

void PointerState::mouseMove(Vector2 at) {
  pointer_ = at;
  move(mouseTouch_, at);
}

void PointerState::mouseUp(Vector2 at) {
  pointer_ = at;
  if (pointerPressedThisFrame_)
    pointerReleasePending_ = true;
  else
    pointerHeld_ = false;
  lift(mouseTouch_, at);
}

void PointerState::key(Key k, bool down) {
  const std::uint32_t bit = keyBit(k);
  if (down) {
    keys_ |= bit;
    keysReleasePending_ &= ~bit;
    keysPressedThisFrame_ |= bit;
  } else if (keysPressedThisFrame_ & bit) {
    keysReleasePending_ |= bit;
  } else {
    keys_ &= ~bit;
  }
}

void PointerState::report(Finger& f, int id, bool pointer, InputFrame& frame) {
  if (!f.active)
    return;
  frame.addTouch(Touch{id, f.position, f.phase, 1.0f, false, pointer});
  // The slot is freed only after Ended went out, so its id cannot pass to a new finger earlier.
  if (f.phase == TouchPhase::Ended) {
    f.active = false;
  } else if (f.endPending) {
    f.phase = TouchPhase::Ended;
    f.endPending = false;
  } else {
    f.phase = TouchPhase::Stationary;
  }
}

void PointerState::read(InputFrame& frame) {
  for (int i = 0; i < kFingers; ++i)
    report(fingers_[static_cast<std::size_t>(i)], i, false, frame);
  report(mouseTouch_, kMouseTouchId, true, frame);
  frame.pointerPosition = pointer_;
  frame.pointerHeld = pointerHeld_;
  if (pointerReleasePending_) {
    pointerHeld_ = false;
    pointerReleasePending_ = false;
  }
  pointerPressedThisFrame_ = false;
  frame.keysHeld = keys_;
  // A key tapped within one frame is in both masks: keysHeld has just taken its bit, and the next
  // frame no longer has it.
  keys_ &= ~keysReleasePending_;
  keysReleasePending_ = 0;
  keysPressedThisFrame_ = 0;
  frame.text.append(text_);
  text_.clear();
  frame.wheel += wheel_;
  wheel_ = 0;
}

} // namespace kalimba
