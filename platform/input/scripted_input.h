#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/input/input.h"

namespace kalimba {

// Input for headless runs and tests: touches, pointer and keys queued for given frames (the
// world's frame counter, which the first step makes 1). Touches are reported only in the frame
// they are queued for, in the order queued (one queued for a frame already past is dropped); a
// pointer or key change holds from its frame on (one queued late applies at the next frame).
// Reading allocates nothing (text only until the frame's text buffers are warm); queuing may.
class ScriptedInput final : public InputSource {
public:
  void addTouch(std::uint64_t frame, const Touch& touch);
  // A finger that lands at `from` on `firstFrame` and lifts at `to` after `frames` frames
  // (at least 2): Began, then Moved (Stationary where it does not move), then Ended, the
  // position going linearly from `from` to `to`.
  void addStroke(std::uint64_t firstFrame, int fingerId, Vector2 from, Vector2 to, int frames,
                 float radius = 1);
  void setPointer(std::uint64_t frame, Vector2 position, bool held);
  void setKey(std::uint64_t frame, Key key, bool held);
  // The accelerometer reads `acceleration` from that frame on, as the pointer does.
  void setAcceleration(std::uint64_t frame, Vector3 acceleration);
  // A click of the pointer: down at `position` in `frame`, up there in the next frame.
  void click(std::uint64_t frame, Vector2 position);
  // Text typed (InputFrame::text: '\b' a backspace, '\n' a return) or pasted in that frame
  // only, as touches are.
  void typeText(std::uint64_t frame, std::string_view text);
  void paste(std::uint64_t frame, std::string_view text);
  // The mouse wheel turned by `notches` (positive away from the user) in that frame only.
  void turnWheel(std::uint64_t frame, float notches);

  // Entries not yet read.
  std::size_t pending() const { return entries_.size() - next_; }

  void read(std::uint64_t frameCount, InputFrame& frame) override;

private:
  enum class Kind { Touch, Pointer, Key, Text, Paste, Acceleration, Wheel };
  struct Entry {
    std::uint64_t frame;
    Kind kind;
    Touch touch;          // Touch
    Vector2 pointer;      // Pointer
    bool held;            // Pointer, Key
    Key key;              // Key
    std::string text;     // Text, Paste
    Vector3 acceleration; // Acceleration; Wheel: x the notches
  };
  void insert(const Entry& entry);

  std::vector<Entry> entries_; // by frame, then in the order queued
  std::size_t next_ = 0;
};

} // namespace kalimba
