#include "platform/web/web_input.h"

#include <emscripten/html5.h>

#include <cstring>
#include <optional>

namespace kalimba {

namespace {

std::optional<Key> keyOf(const char* name) {
  if (name[0] >= '0' && name[0] <= '9' && name[1] == '\0')
    return static_cast<Key>(static_cast<int>(Key::Alpha0) + (name[0] - '0'));
  if (std::strcmp(name, " ") == 0)
    return Key::Space;
  if (std::strcmp(name, "Shift") == 0)
    return Key::LeftShift;
  if (std::strcmp(name, "Alt") == 0)
    return Key::LeftAlt;
  return std::nullopt;
}

// With shift held the browser names the shifted character ("!" for 1): the code names the key.
std::optional<Key> digitOfCode(const char* code) {
  if (std::strncmp(code, "Digit", 5) == 0 && code[5] >= '0' && code[5] <= '9' && code[6] == '\0')
    return static_cast<Key>(static_cast<int>(Key::Alpha0) + (code[5] - '0'));
  return std::nullopt;
}

constexpr std::uint32_t keyBit(Key key) {
  return 1u << static_cast<std::uint32_t>(key);
}

EM_BOOL onTouch(int type, const EmscriptenTouchEvent* e, void* user) {
  auto& input = *static_cast<WebInput*>(user);
  const auto phase = type == EMSCRIPTEN_EVENT_TOUCHSTART  ? WebInput::Phase::Down
                     : type == EMSCRIPTEN_EVENT_TOUCHMOVE ? WebInput::Phase::Move
                                                          : WebInput::Phase::Up;
  const double now = emscripten_get_now();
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
  if (e->repeat)
    return EM_TRUE;
  const bool down = type == EMSCRIPTEN_EVENT_KEYDOWN;
  const auto digit = digitOfCode(e->code);
  char name[2] = {0, 0};
  if (digit)
    name[0] = static_cast<char>('0' + (static_cast<int>(*digit) - static_cast<int>(Key::Alpha0)));
  input.key(digit ? name : e->key, down, emscripten_get_now());
  return EM_FALSE;
}

} // namespace

WebInput::WebInput(const std::string& selector) : selector_(selector) {
  text_.reserve(64);
  pressTimes_.reserve(64);
  pendingPresses_.reserve(64);
  const char* target = selector_.c_str();
  emscripten_set_touchstart_callback(target, this, EM_TRUE, onTouch);
  emscripten_set_touchmove_callback(target, this, EM_TRUE, onTouch);
  emscripten_set_touchend_callback(target, this, EM_TRUE, onTouch);
  emscripten_set_touchcancel_callback(target, this, EM_TRUE, onTouch);
  emscripten_set_mousedown_callback(target, this, EM_TRUE, onMouse);
  emscripten_set_mousemove_callback(target, this, EM_TRUE, onMouse);
  // Up anywhere on the page: a drag that leaves the canvas still lifts.
  emscripten_set_mouseup_callback(EMSCRIPTEN_EVENT_TARGET_DOCUMENT, this, EM_TRUE, onMouse);
  emscripten_set_keydown_callback(EMSCRIPTEN_EVENT_TARGET_DOCUMENT, this, EM_TRUE, onKey);
  emscripten_set_keyup_callback(EMSCRIPTEN_EVENT_TARGET_DOCUMENT, this, EM_TRUE, onKey);
}

WebInput::~WebInput() {
  const char* target = selector_.c_str();
  emscripten_set_touchstart_callback(target, nullptr, EM_TRUE, nullptr);
  emscripten_set_touchmove_callback(target, nullptr, EM_TRUE, nullptr);
  emscripten_set_touchend_callback(target, nullptr, EM_TRUE, nullptr);
  emscripten_set_touchcancel_callback(target, nullptr, EM_TRUE, nullptr);
  emscripten_set_mousedown_callback(target, nullptr, EM_TRUE, nullptr);
  emscripten_set_mousemove_callback(target, nullptr, EM_TRUE, nullptr);
  emscripten_set_mouseup_callback(EMSCRIPTEN_EVENT_TARGET_DOCUMENT, nullptr, EM_TRUE, nullptr);
  emscripten_set_keydown_callback(EMSCRIPTEN_EVENT_TARGET_DOCUMENT, nullptr, EM_TRUE, nullptr);
  emscripten_set_keyup_callback(EMSCRIPTEN_EVENT_TARGET_DOCUMENT, nullptr, EM_TRUE, nullptr);
}

void WebInput::setScale(double pixelRatio, int pixelHeight) {
  ratio_ = pixelRatio;
  pixelHeight_ = pixelHeight;
}

Vector2 WebInput::toPixels(double cssX, double cssY) const {
  return {static_cast<float>(cssX * ratio_), static_cast<float>(pixelHeight_ - cssY * ratio_)};
}

bool WebInput::takeEscape() {
  const bool pressed = escape_;
  escape_ = false;
  return pressed;
}

WebInput::Finger* WebInput::findFinger(long browserId) {
  for (Finger& f : fingers_)
    if (f.active && f.browserId == browserId && f.phase != TouchPhase::Ended)
      return &f;
  return nullptr;
}

void WebInput::lift(Finger& f, Vector2 at) {
  if (!f.active || f.endPending || f.phase == TouchPhase::Ended)
    return;
  if (f.phase == TouchPhase::Began) {
    f.endPending = true;
  } else {
    f.position = at;
    f.phase = TouchPhase::Ended;
  }
}

void WebInput::finger(long id, Phase phase, double cssX, double cssY, double time) {
  const Vector2 at = toPixels(cssX, cssY);
  Finger* f = findFinger(id);
  switch (phase) {
  case Phase::Down:
    if (f)
      return;
    pendingPresses_.push_back(time);
    // The lowest free slot is the finger's id; a slot whose lift is still to be reported is busy.
    for (Finger& slot : fingers_)
      if (!slot.active) {
        slot = Finger{true, id, at, TouchPhase::Began, false};
        return;
      }
    return;
  case Phase::Move:
    if (!f || f->endPending)
      return;
    f->position = at;
    if (f->phase != TouchPhase::Began)
      f->phase = TouchPhase::Moved;
    return;
  case Phase::Up:
    if (f)
      lift(*f, at);
    return;
  }
}

void WebInput::mouse(Phase phase, double cssX, double cssY, double time) {
  pointer_ = toPixels(cssX, cssY);
  switch (phase) {
  case Phase::Down:
    pendingPresses_.push_back(time);
    if (!mouseTouch_.active || mouseTouch_.phase == TouchPhase::Ended)
      mouseTouch_ = Finger{true, 0, pointer_, TouchPhase::Began, false};
    pointerHeld_ = true;
    pointerPressedThisFrame_ = true;
    pointerReleasePending_ = false;
    return;
  case Phase::Move:
    if (mouseTouch_.active && !mouseTouch_.endPending && mouseTouch_.phase != TouchPhase::Ended) {
      mouseTouch_.position = pointer_;
      if (mouseTouch_.phase != TouchPhase::Began)
        mouseTouch_.phase = TouchPhase::Moved;
    }
    return;
  case Phase::Up:
    if (!pointerHeld_)
      return;
    if (pointerPressedThisFrame_)
      pointerReleasePending_ = true;
    else
      pointerHeld_ = false;
    lift(mouseTouch_, pointer_);
    return;
  }
}

void WebInput::key(const char* name, bool down, double time) {
  const bool typing = textFocus_ && textFocus_();
  if (std::strcmp(name, "Escape") == 0) {
    if (down && !typing)
      escape_ = true;
    return;
  }
  if (typing) {
    if (!down)
      return;
    if (std::strcmp(name, "Backspace") == 0)
      text_.push_back('\b');
    else if (std::strcmp(name, "Enter") == 0)
      text_.push_back('\n');
    else if (std::strlen(name) <= 4 && static_cast<unsigned char>(name[0]) >= 0x20)
      text_.append(name); // one character, UTF-8
    return;
  }
  const std::optional<Key> k = keyOf(name);
  if (!k)
    return;
  const std::uint32_t bit = keyBit(*k);
  if (down) {
    pendingPresses_.push_back(time);
    keys_ |= bit;
    keysReleasePending_ &= ~bit;
    keysPressedThisFrame_ |= bit;
  } else if (keysPressedThisFrame_ & bit) {
    keysReleasePending_ |= bit;
  } else {
    keys_ &= ~bit;
  }
}

void WebInput::report(Finger& f, int id, bool pointer, InputFrame& frame) {
  if (!f.active)
    return;
  frame.addTouch(Touch{id, f.position, f.phase, 1.0f, false, pointer});
  if (f.phase == TouchPhase::Ended) {
    f.active = false;
  } else if (f.endPending) {
    f.phase = TouchPhase::Ended;
    f.endPending = false;
  } else {
    f.phase = TouchPhase::Stationary;
  }
}

void WebInput::read(std::uint64_t frameCount, InputFrame& frame) {
  (void)frameCount;
  pressTimes_.swap(pendingPresses_);
  pendingPresses_.clear();
  for (int i = 0; i < kFingers; ++i)
    report(fingers_[static_cast<std::size_t>(i)], i, false, frame);
  // The mouse's touch takes an id past the fingers', so the two never share one.
  report(mouseTouch_, kFingers, true, frame);
  frame.pointerPosition = pointer_;
  frame.pointerHeld = pointerHeld_;
  if (pointerReleasePending_) {
    pointerHeld_ = false;
    pointerReleasePending_ = false;
  }
  pointerPressedThisFrame_ = false;
  frame.keysHeld = keys_;
  keys_ &= ~keysReleasePending_;
  keysReleasePending_ = 0;
  keysPressedThisFrame_ = 0;
  frame.text.append(text_);
  text_.clear();
}

} // namespace kalimba
