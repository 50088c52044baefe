/*
 * Keeps a script of input changes in one list sorted by frame, and plays it into each InputFrame.
 * The queuing methods all end in insert(), which places an entry among those still unread; read()
 * walks `next_` forward over the entries that are due. Entries are therefore consumed once, and
 * queuing and reading may alternate.
 */
#include "platform/input/scripted_input.h"

#include <algorithm>

namespace kalimba {

void ScriptedInput::insert(const Entry& entry) {
  // Keep what was read: `next_` indexes into the same list. Compact first, as nothing before it
  // is read again.
  entries_.erase(entries_.begin(), entries_.begin() + static_cast<std::ptrdiff_t>(next_));
  next_ = 0;
  // upper_bound lands after the entries of the same frame, which keeps them in the order queued;
  // lower_bound would reverse them.
  auto at = std::upper_bound(entries_.begin(), entries_.end(), entry.frame,
                             [](std::uint64_t f, const Entry& e) { return f < e.frame; });
  entries_.insert(at, entry);
}

void ScriptedInput::addTouch(std::uint64_t frame, const Touch& touch) {
  // An entry carries the fields of every kind. Those its kind does not use get fillers, such as
  // Key::Space here, and read() ignores them.
  insert(Entry{frame, Kind::Touch, touch, {}, false, Key::Space, {}, {}});
}

void ScriptedInput::addStroke(std::uint64_t firstFrame, int fingerId, Vector2 from, Vector2 to,
                              int frames, float radius) {
  // Began and Ended need a frame each, and `frames - 1` divides below.
  if (frames < 2)
    frames = 2;
  const bool still = from == to;
  for (int i = 0; i < frames; ++i) {
    // Runs from exactly 0 to exactly 1: with 5 frames from x = 0 to x = 100 the touches are at 0,
    // 25, 50, 75 and 100.
    const float t = static_cast<float>(i) / static_cast<float>(frames - 1);
    TouchPhase phase = i == 0            ? TouchPhase::Began
                       : i == frames - 1 ? TouchPhase::Ended
                       : still           ? TouchPhase::Stationary
                                         : TouchPhase::Moved;
    addTouch(firstFrame + static_cast<std::uint64_t>(i),
             Touch{fingerId, from + (to - from) * t, phase, radius});
  }
}

void ScriptedInput::setPointer(std::uint64_t frame, Vector2 position, bool held) {
  insert(Entry{frame, Kind::Pointer, {}, position, held, Key::Space, {}, {}});
}

void ScriptedInput::setKey(std::uint64_t frame, Key key, bool held) {
  insert(Entry{frame, Kind::Key, {}, {}, held, key, {}, {}});
}

void ScriptedInput::setAcceleration(std::uint64_t frame, Vector3 acceleration) {
  insert(Entry{frame, Kind::Acceleration, {}, {}, false, Key::Space, {}, acceleration});
}

// The second entry is needed because a pointer state holds until another replaces it.
void ScriptedInput::click(std::uint64_t frame, Vector2 position) {
  setPointer(frame, position, true);
  setPointer(frame + 1, position, false);
}

void ScriptedInput::typeText(std::uint64_t frame, std::string_view text) {
  insert(Entry{frame, Kind::Text, {}, {}, false, Key::Space, std::string(text), {}});
}

void ScriptedInput::paste(std::uint64_t frame, std::string_view text) {
  insert(Entry{frame, Kind::Paste, {}, {}, false, Key::Space, std::string(text), {}});
}

void ScriptedInput::turnWheel(std::uint64_t frame, float notches) {
  // The notches travel in the acceleration's x, where read() picks them up for this kind.
  insert(Entry{frame, Kind::Wheel, {}, {}, false, Key::Space, {}, {notches, 0, 0}});
}

void ScriptedInput::read(std::uint64_t frameCount, InputFrame& frame) {
  while (next_ < entries_.size() && entries_[next_].frame <= frameCount) {
    const Entry& e = entries_[next_++];
    // Kinds that last one frame are dropped when late, the others still apply. If reading goes
    // from frame 3 to frame 6, a touch queued for 4 is lost but a key change for 4 takes effect.
    const bool oneFrame = e.kind == Kind::Touch || e.kind == Kind::Text || e.kind == Kind::Paste ||
                          e.kind == Kind::Wheel;
    if (oneFrame && e.frame < frameCount)
      continue; // its frame has passed
    switch (e.kind) {
    case Kind::Touch:
      frame.addTouch(e.touch);
      break;
    case Kind::Pointer:
      frame.pointerPosition = e.pointer;
      frame.pointerHeld = e.held;
      break;
    case Kind::Key:
      frame.setKey(e.key, e.held);
      break;
    case Kind::Text:
      frame.text += e.text;
      break;
    case Kind::Paste:
      frame.pasted += e.text;
      break;
    case Kind::Acceleration:
      frame.acceleration = e.acceleration;
      break;
    case Kind::Wheel:
      frame.wheel += e.acceleration.x;
      break;
    }
  }
}

} // namespace kalimba
