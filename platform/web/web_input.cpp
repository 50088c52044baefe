/*
 * Turns browser events into the pointer and key state that a frame reads. The handlers get the
 * WebInput through the user pointer, reduce each event to a phase and position, a key name or
 * wheel notches, and pass it to the object, which updates one PointerState and notes when presses
 * came. read() then hands out that state and the press times gathered since the read before.
 * Positions are converted as events arrive, so setScale() has to be up to date before them, not
 * just before read().
 */
#include "platform/web/web_input.h"

#include <emscripten/html5.h>

#include <cstring>
#include <optional>
#include <utility>

namespace kalimba {

namespace {

std::optional<Key> keyOf(const char* name) {
  // The check for the end of the name keeps longer names out. The digit is used as an offset,
  // which needs the digit keys to be consecutive in Key: "3" gives Alpha0 + 3.
  if (name[0] >= '0' && name[0] <= '9' && name[1] == '\0')
    return static_cast<Key>(static_cast<int>(Key::Alpha0) + (name[0] - '0'));
  if (std::strcmp(name, " ") == 0)
    return Key::Space;
  // The name does not tell left from right, so either Shift counts as the left one; Alt below is
  // treated alike.
  if (std::strcmp(name, "Shift") == 0)
    return Key::LeftShift;
  if (std::strcmp(name, "Alt") == 0)
    return Key::LeftAlt;
  static constexpr std::pair<const char*, Key> kMovingKeys[] = {
      {"ArrowUp", Key::UpArrow},     {"ArrowDown", Key::DownArrow},
      {"ArrowLeft", Key::LeftArrow}, {"ArrowRight", Key::RightArrow},
      {"PageUp", Key::PageUp},       {"PageDown", Key::PageDown},
      {"Home", Key::Home},           {"End", Key::End}};
  for (const auto& [key, k] : kMovingKeys)
    if (std::strcmp(name, key) == 0)
      return k;
  return std::nullopt;
}

// With shift held the browser names the shifted character ("!" for 1): the code names the key.
std::optional<Key> digitOfCode(const char* code) {
  if (std::strncmp(code, "Digit", 5) == 0 && code[5] >= '0' && code[5] <= '9' && code[6] == '\0')
    return static_cast<Key>(static_cast<int>(Key::Alpha0) + (code[5] - '0'));
  return std::nullopt;
}

EM_BOOL onTouch(int type, const EmscriptenTouchEvent* e, void* user) {
  auto& input = *static_cast<WebInput*>(user);
  // Anything but a start or a move is Up, so a touch the browser cancels also lifts its finger.
  const auto phase = type == EMSCRIPTEN_EVENT_TOUCHSTART  ? WebInput::Phase::Down
                     : type == EMSCRIPTEN_EVENT_TOUCHMOVE ? WebInput::Phase::Move
                                                          : WebInput::Phase::Up;
  const double now = emscripten_get_now();
  // The list also holds fingers that did not change; passing those on would repeat a press for a
  // finger already down.
  for (int i = 0; i < e->numTouches; ++i) {
    const EmscriptenTouchPoint& t = e->touches[i];
    if (t.isChanged)
      input.finger(t.identifier, phase, static_cast<double>(t.targetX),
                   static_cast<double>(t.targetY), now);
  }
  // Taken here: no mouse copy of the touch strikes a second time, and the page does not scroll.
  return EM_TRUE;
}

EM_BOOL onMouse(int type, const EmscriptenMouseEvent* e, void* user) {
  auto& input = *static_cast<WebInput*>(user);
  // Only the main button presses and lifts. Moves pass whatever their button field holds, as no
  // button changes in a move.
  if (e->button != 0 && type != EMSCRIPTEN_EVENT_MOUSEMOVE)
    return EM_FALSE;
  const auto phase = type == EMSCRIPTEN_EVENT_MOUSEDOWN   ? WebInput::Phase::Down
                     : type == EMSCRIPTEN_EVENT_MOUSEMOVE ? WebInput::Phase::Move
                                                          : WebInput::Phase::Up;
  input.mouse(phase, static_cast<double>(e->targetX), static_cast<double>(e->targetY),
              emscripten_get_now());
  return EM_TRUE;
}

EM_BOOL onKey(int type, const EmscriptenKeyboardEvent* e, void* user) {
  auto& input = *static_cast<WebInput*>(user);
  // A held key counts as one press; its repeats are consumed here.
  if (e->repeat)
    return EM_TRUE;
  const bool down = type == EMSCRIPTEN_EVENT_KEYDOWN;
  const auto digit = digitOfCode(e->code);
  char name[2] = {0, 0};
  // key() takes names, so the digit is turned back into one: Alpha0 + 1 gives "1".
  if (digit)
    name[0] = static_cast<char>('0' + (static_cast<int>(*digit) - static_cast<int>(Key::Alpha0)));
  input.key(digit ? name : e->key, down, emscripten_get_now());
  // Not consumed, so the browser's own handling of the key goes on.
  return EM_FALSE;
}

// The browser's wheel goes down the page for a positive delta; a notch is about 100 pixels or 3
// lines.
EM_BOOL onWheel(int, const EmscriptenWheelEvent* e, void* user) {
  // Any other mode counts one unit as a notch. Scrolling down by 150 pixels gives -1.5 notches,
  // and by 3 lines gives -1.
  const double perNotch = e->deltaMode == DOM_DELTA_PIXEL  ? 100.0
                          : e->deltaMode == DOM_DELTA_LINE ? 3.0
                                                           : 1.0;
  static_cast<WebInput*>(user)->wheel(static_cast<float>(-e->deltaY / perNotch));
  return EM_TRUE;
}

} // namespace

WebInput::WebInput(const std::string& selector) : selector_(selector) {
  // Room for 64 presses between reads before a list has to grow. read() swaps the two lists, so
  // both need it.
  pressTimes_.reserve(64);
  pendingPresses_.reserve(64);
  // From here on the browser holds `this`, so the object must stay at its address until the
  // destructor has run.
  const char* target = selector_.c_str();
  emscripten_set_touchstart_callback(target, this, EM_TRUE, onTouch);
  emscripten_set_touchmove_callback(target, this, EM_TRUE, onTouch);
  emscripten_set_touchend_callback(target, this, EM_TRUE, onTouch);
  emscripten_set_touchcancel_callback(target, this, EM_TRUE, onTouch);
  emscripten_set_mousedown_callback(target, this, EM_TRUE, onMouse);
  emscripten_set_mousemove_callback(target, this, EM_TRUE, onMouse);
  emscripten_set_wheel_callback(target, this, EM_TRUE, onWheel);
  // Up anywhere on the page: a drag that leaves the canvas still lifts.
  emscripten_set_mouseup_callback(EMSCRIPTEN_EVENT_TARGET_DOCUMENT, this, EM_TRUE, onMouse);
  emscripten_set_keydown_callback(EMSCRIPTEN_EVENT_TARGET_DOCUMENT, this, EM_TRUE, onKey);
  emscripten_set_keyup_callback(EMSCRIPTEN_EVENT_TARGET_DOCUMENT, this, EM_TRUE, onKey);
}

// A null callback removes a handler. Each registration of the constructor is undone with the same
// target and event, since a handler left behind would be called with a pointer to a dead object.
WebInput::~WebInput() {
  const char* target = selector_.c_str();
  emscripten_set_touchstart_callback(target, nullptr, EM_TRUE, nullptr);
  emscripten_set_touchmove_callback(target, nullptr, EM_TRUE, nullptr);
  emscripten_set_touchend_callback(target, nullptr, EM_TRUE, nullptr);
  emscripten_set_touchcancel_callback(target, nullptr, EM_TRUE, nullptr);
  emscripten_set_mousedown_callback(target, nullptr, EM_TRUE, nullptr);
  emscripten_set_mousemove_callback(target, nullptr, EM_TRUE, nullptr);
  emscripten_set_wheel_callback(target, nullptr, EM_TRUE, nullptr);
  emscripten_set_mouseup_callback(EMSCRIPTEN_EVENT_TARGET_DOCUMENT, nullptr, EM_TRUE, nullptr);
  emscripten_set_keydown_callback(EMSCRIPTEN_EVENT_TARGET_DOCUMENT, nullptr, EM_TRUE, nullptr);
  emscripten_set_keyup_callback(EMSCRIPTEN_EVENT_TARGET_DOCUMENT, nullptr, EM_TRUE, nullptr);
}

void WebInput::setScale(double pixelRatio, int pixelHeight) {
  ratio_ = pixelRatio;
  pixelHeight_ = pixelHeight;
}

Vector2 WebInput::toPixels(double cssX, double cssY) const {
  // The page counts y downward and the buffer upward, hence the subtraction: with ratio 2 and
  // height 1200, (10, 100) becomes (20, 1000).
  return {static_cast<float>(cssX * ratio_), static_cast<float>(pixelHeight_ - cssY * ratio_)};
}

bool WebInput::takeEscape() {
  const bool pressed = escape_;
  // Cleared on reading, so a press is reported once; several presses between two calls count as
  // one.
  escape_ = false;
  return pressed;
}

void WebInput::finger(long id, Phase phase, double cssX, double cssY, double time) {
  const Vector2 at = toPixels(cssX, cssY);
  switch (phase) {
  case Phase::Down:
    // The time of the event is kept, not that of the frame that reads it, so the wait in between
    // can be measured.
    pendingPresses_.push_back(time);
    state_.fingerDown(0, id, at);
    return;
  case Phase::Move:
    state_.fingerMove(0, id, at);
    return;
  case Phase::Up:
    state_.fingerUp(0, id, at);
    return;
  }
}

// Takes the same steps as finger(), but without an id, as there is a single mouse pointer.
void WebInput::mouse(Phase phase, double cssX, double cssY, double time) {
  const Vector2 at = toPixels(cssX, cssY);
  switch (phase) {
  case Phase::Down:
    pendingPresses_.push_back(time);
    state_.mouseDown(at);
    return;
  case Phase::Move:
    state_.mouseMove(at);
    return;
  case Phase::Up:
    state_.mouseUp(at);
    return;
  }
}

void WebInput::key(const char* name, bool down, double time) {
  // With no focus function set, keys are never taken as typing.
  const bool typing = textFocus_ && textFocus_();
  // Handled before anything else, so Escape reaches neither the text field nor the key state.
  if (std::strcmp(name, "Escape") == 0) {
    if (down && !typing)
      escape_ = true;
    return;
  }
  if (typing) {
    // With a DOM input in charge the text comes from there; sending it here as well would enter it
    // twice.
    if (!down || (textEntry_ && textEntry_()))
      return;
    // These two reach the field as control characters, not by name.
    if (std::strcmp(name, "Backspace") == 0)
      state_.typed("\b");
    else if (std::strcmp(name, "Enter") == 0)
      state_.typed("\n");
    else if (std::strlen(name) <= 4 && static_cast<unsigned char>(name[0]) >= 0x20)
      state_.typed(name); // one character, UTF-8
    return;
  }
  // Names that keyOf() does not know are dropped. Presses and releases both change the state, but
  // only presses are timed.
  if (const std::optional<Key> k = keyOf(name)) {
    if (down)
      pendingPresses_.push_back(time);
    state_.key(*k, down);
  }
}

void WebInput::read(std::uint64_t frameCount, InputFrame& frame) {
  (void)frameCount;
  // The presses gathered since the last read become what pressTimes() shows. The older list is
  // then emptied for the next ones and keeps its memory, so the two lists take turns without new
  // allocations. A reference from pressTimes() shows the new content after this.
  pressTimes_.swap(pendingPresses_);
  pendingPresses_.clear();
  state_.read(frame);
}

} // namespace kalimba
