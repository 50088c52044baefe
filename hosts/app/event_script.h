#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace kalimba::app {

// One timed input event of a script. Coordinates are screen pixels, origin bottom left, as the
// scene's cameras project (so a test can aim at a tine with the camera's own numbers).
struct ScriptEvent {
  enum class Kind {
    MouseDown,
    MouseMove,
    MouseUp,
    FingerDown,
    FingerMove,
    FingerUp,
    KeyDown,
    KeyUp,
    Text,
    Wheel,
    Resize
  };
  double time = 0;
  Kind kind = Kind::MouseDown;
  float x = 0, y = 0;     // pixels; Resize: width and height; Wheel: y notches (up positive)
  int finger = 0;         // Finger*
  std::string key;        // Key*: "0".."9", "space", "shift", "alt", "escape", "ctrl-a" (Ctrl held
                          // with A), "ctrl-c", "ctrl-v", "ctrl-x", the arrows "up", "down", "left",
                          // "right", and "pageup", "pagedown", "home", "end"; Text: the text
  bool fromTouch = false; // Mouse*: a mouse event as SDL makes up from a touch
};

// Reads a script: one event a line, "TIME WHAT ...", times in seconds of game time, # starts a
// comment:
//   T mouse down|move|up X Y [touch]     ("touch": made up by SDL from a finger)
//   T finger down|move|up ID X Y
//   T key down|up KEY
//   T text STRING                       (typed into the focused input: the rest of the line
//                                         after one space, '#' included)
//   T wheel NOTCHES                      (the mouse wheel where the mouse is; up positive)
//   T resize WIDTH HEIGHT
// Events come back in time order (stable). Throws std::runtime_error naming the file and line.
std::vector<ScriptEvent> readEventScript(const std::filesystem::path& file);
std::vector<ScriptEvent> parseEventScript(const std::string& text, const std::string& name);

} // namespace kalimba::app
