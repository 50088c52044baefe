#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "platform/math/vector.h"

namespace kalimba {

class World;

enum class TouchPhase : std::int32_t { Began, Moved, Stationary, Ended, Canceled };

// One finger on the screen. Positions are screen pixels, origin bottom left, y up.
struct Touch {
  int fingerId = 0;
  Vector2 position;
  TouchPhase phase = TouchPhase::Began;
  float radius = 0; // pixels
  // The finger went down on the UI: it belongs to the UI until it lifts, not to the scene.
  bool overUi = false;
  // The primary pointer's own stroke (a held mouse reported as a touch too): the UI takes the
  // pointer once, as the pointer, and this touch follows whatever the pointer went down on.
  bool fromPointer = false;
  bool operator==(const Touch&) const = default;
};

// The keys the app reads: modifiers, the space bar, the digits of the main row and the keys
// that move through a list.
enum class Key : std::int32_t {
  LeftAlt,
  LeftShift,
  Space,
  Alpha0,
  Alpha1,
  Alpha2,
  Alpha3,
  Alpha4,
  Alpha5,
  Alpha6,
  Alpha7,
  Alpha8,
  Alpha9,
  UpArrow, // the arrow keys, and the keys that move through a list
  DownArrow,
  LeftArrow,
  RightArrow,
  PageUp,
  PageDown,
  Home,
  End,
};
inline constexpr int kKeyCount = 21;

// What the host reports for one frame: the touches in the order it delivers them, the primary
// pointer and the keys held.
struct InputFrame {
  static constexpr int kMaxTouches = 32; // more fingers than that are dropped

  std::array<Touch, kMaxTouches> touches{};
  int touchCount = 0;
  Vector2 pointerPosition;
  bool pointerHeld = false;
  bool pointerOverUi = false; // the pointer went down on the UI and is still held
  std::uint32_t keysHeld = 0; // bit i: Key i
  // The mouse wheel's turn this frame, in notches: positive away from the user (up the page).
  float wheel = 0;
  // The device's acceleration in units of gravity along the screen's axes (x right, y up, z out
  // of the screen): lying flat, face up, it reads (0, 0, -1). It holds until the source changes
  // it; a device without an accelerometer stays flat.
  Vector3 acceleration{0, 0, -1};
  // Text typed this frame, UTF-8, in order: '\b' a backspace, '\n' a return.
  std::string text;
  // Text pasted this frame from the clipboard.
  std::string pasted;

  void clearTouches() {
    touchCount = 0;
    wheel = 0;
  }
  // Keeps the capacity, so reading text allocates nothing once warm.
  void clearText() {
    text.clear();
    pasted.clear();
  }
  // False (and the touch dropped) when the frame is full.
  bool addTouch(const Touch& touch);
  void setKey(Key key, bool held);
};

// Where input comes from: the desktop's window events, or a script in headless runs and tests.
class InputSource {
public:
  virtual ~InputSource() = default;
  // Called on the main thread once per frame, in the input phase. `frame` comes with no touches
  // and with the previous frame's pointer and keys; the source adds this frame's touches and
  // changes what moved. Must not allocate in steady state: it runs on the playing path.
  virtual void read(std::uint64_t frameCount, InputFrame& frame) = 0;
};

// Sees each frame's input right after it is read, before any component does, and may mark what
// it takes (the UI's event system marks the pointers that land on the UI).
class InputFilter {
public:
  virtual ~InputFilter() = default;
  // Called on the main thread once per frame, in the input phase, after the source. Must not
  // allocate in steady state.
  virtual void filter(InputFrame& frame) = 0;
};

// The input of one frame as every component reads it: a snapshot taken once per frame in the
// input phase, so all components of a frame see the same touches. World state:
// world.state<Input>(). Main thread only.
class Input {
public:
  Input() = default;
  Input(const Input&) = delete;
  Input& operator=(const Input&) = delete;

  // Touches of this frame in the host's order, whatever their phase: one that ended this frame is
  // still listed in it.
  std::span<const Touch> touches() const {
    return {frame_.touches.data(), static_cast<std::size_t>(frame_.touchCount)};
  }
  int touchCount() const { return frame_.touchCount; }
  const Touch& touch(int index) const { return frame_.touches[static_cast<std::size_t>(index)]; }

  // With multi-touch off only one finger is reported: the one that began first, until it ends;
  // a finger already down when it ends is not taken over (its start was never reported).
  bool multiTouchEnabled() const { return multiTouch_; }
  void setMultiTouchEnabled(bool enabled) { multiTouch_ = enabled; }

  // The primary pointer (mouse, or the first finger on a touch screen).
  Vector2 pointerPosition() const { return frame_.pointerPosition; }
  bool pointerHeld() const { return frame_.pointerHeld; }
  // The held pointer went down on the UI: the scene should not take it.
  bool pointerOverUi() const { return frame_.pointerOverUi; }

  // Text typed and pasted this frame (see InputFrame).
  std::string_view text() const { return frame_.text; }
  std::string_view pasted() const { return frame_.pasted; }

  // The mouse wheel's turn this frame (InputFrame::wheel).
  float wheel() const { return frame_.wheel; }

  // The accelerometer's last reading (InputFrame::acceleration).
  Vector3 acceleration() const { return frame_.acceleration; }

  bool keyHeld(Key key) const { return (frame_.keysHeld & bit(key)) != 0; }
  bool keyDown(Key key) const { return (frame_.keysHeld & ~previousKeys_ & bit(key)) != 0; }
  bool keyUp(Key key) const { return (~frame_.keysHeld & previousKeys_ & bit(key)) != 0; }

  // Host side: from the next frame on, `source` is read once per frame in the world's input
  // phase. Replaces any earlier source.
  void setSource(World& world, std::unique_ptr<InputSource> source);
  InputSource* source() const { return source_.get(); }
  // From the next snapshot on, `filter` (not owned; null: none) sees each frame after the source.
  void setFilter(World& world, InputFilter* filter);

  // Takes this frame's snapshot from the source; the input phase calls it.
  void update(std::uint64_t frameCount);

private:
  static constexpr std::uint32_t bit(Key key) { return 1u << static_cast<std::uint32_t>(key); }
  void keepSingleTouch();

  void hook(World& world);

  std::unique_ptr<InputSource> source_;
  InputFilter* filter_ = nullptr;
  bool hooked_ = false;
  bool multiTouch_ = true;
  InputFrame frame_;
  std::uint32_t previousKeys_ = 0;
  bool tracking_ = false; // multi-touch off: a finger is being reported
  int trackedFinger_ = 0;
};

} // namespace kalimba
