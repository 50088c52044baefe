#include "platform/sdl/sdl_input.h"

#include <SDL.h>

#include "platform/sdl/sdl_clock.h"

namespace kalimba {

namespace {

std::optional<Key> keyOf(SDL_Keycode code) {
  if (code >= SDLK_0 && code <= SDLK_9)
    return static_cast<Key>(static_cast<int>(Key::Alpha0) + (code - SDLK_0));
  switch (code) {
  case SDLK_SPACE:
    return Key::Space;
  case SDLK_LSHIFT:
    return Key::LeftShift;
  case SDLK_LALT:
    return Key::LeftAlt;
  default:
    return std::nullopt;
  }
}

constexpr std::uint32_t keyBit(Key key) {
  return 1u << static_cast<std::uint32_t>(key);
}

} // namespace

SdlInput::SdlInput() {
  text_.reserve(64);
  pressTimes_.reserve(64);
  // Lines SDL's clocks up now rather than at the first press.
  sdlSecondsOfEvent(0);
  // An accelerometer where SDL reports one; none on most desktops, and that is no error.
  if (SDL_InitSubSystem(SDL_INIT_SENSOR) == 0) {
    for (int i = 0; i < SDL_NumSensors(); ++i)
      if (SDL_SensorGetDeviceType(i) == SDL_SENSOR_ACCEL) {
        sensor_ = SDL_SensorOpen(i);
        break;
      }
  }
}

SdlInput::~SdlInput() {
  if (sensor_)
    SDL_SensorClose(static_cast<SDL_Sensor*>(sensor_));
  SDL_QuitSubSystem(SDL_INIT_SENSOR);
}

void SdlInput::setSizes(int windowWidth, int windowHeight, int pixelWidth, int pixelHeight) {
  windowWidth_ = std::max(1, windowWidth);
  windowHeight_ = std::max(1, windowHeight);
  pixelWidth_ = std::max(1, pixelWidth);
  pixelHeight_ = std::max(1, pixelHeight);
}

Vector2 SdlInput::toPixels(float x, float y) const {
  const float sx = static_cast<float>(pixelWidth_) / static_cast<float>(windowWidth_);
  const float sy = static_cast<float>(pixelHeight_) / static_cast<float>(windowHeight_);
  return {x * sx, static_cast<float>(pixelHeight_) - y * sy};
}

Vector2 SdlInput::fingerPixels(float x, float y) const {
  return {x * static_cast<float>(pixelWidth_), (1.0f - y) * static_cast<float>(pixelHeight_)};
}

bool SdlInput::takeEscape() {
  const bool pressed = escape_;
  escape_ = false;
  return pressed;
}

std::optional<std::pair<int, int>> SdlInput::takeResize() {
  auto size = resized_;
  resized_.reset();
  return size;
}

SdlInput::Finger* SdlInput::findFinger(std::int64_t touchId, std::int64_t sdlId) {
  for (Finger& f : fingers_)
    if (f.active && f.touchId == touchId && f.sdlId == sdlId && f.phase != TouchPhase::Ended)
      return &f;
  return nullptr;
}

void SdlInput::fingerDown(std::int64_t touchId, std::int64_t sdlId, Vector2 at) {
  if (findFinger(touchId, sdlId))
    return;
  // The lowest free slot is the finger's id; a slot whose lift is still to be reported is busy.
  for (Finger& f : fingers_)
    if (!f.active) {
      f = Finger{true, touchId, sdlId, at, TouchPhase::Began, false};
      return;
    }
}

void SdlInput::fingerMove(std::int64_t touchId, std::int64_t sdlId, Vector2 at) {
  Finger* f = findFinger(touchId, sdlId);
  if (!f || f->endPending)
    return;
  f->position = at;
  if (f->phase != TouchPhase::Began)
    f->phase = TouchPhase::Moved;
}

void SdlInput::fingerUp(std::int64_t touchId, std::int64_t sdlId, Vector2 at) {
  Finger* f = findFinger(touchId, sdlId);
  if (!f || f->endPending)
    return;
  if (f->phase == TouchPhase::Began) {
    f->endPending = true;
  } else {
    f->position = at;
    f->phase = TouchPhase::Ended;
  }
}

// Ctrl and a letter, in the typed text as the control code it stands for (Ctrl+A is 0x01), which
// the focused input reads as its editing command.
void SdlInput::textCommand(int keycode) {
  switch (keycode) {
  case SDLK_a:
  case SDLK_c:
  case SDLK_v:
  case SDLK_x:
    text_.push_back(static_cast<char>(keycode - SDLK_a + 1));
    break;
  default:
    break;
  }
}

void SdlInput::key(int keycode, bool down, int modifiers) {
  if (keycode == SDLK_ESCAPE) {
    if (down && !(textFocus_ && textFocus_()))
      escape_ = true;
    return;
  }
  if (textFocus_ && textFocus_()) {
    if (down && keycode == SDLK_BACKSPACE)
      text_.push_back('\b');
    else if (down && (keycode == SDLK_RETURN || keycode == SDLK_KP_ENTER))
      text_.push_back('\n');
    else if (down && (modifiers & KMOD_CTRL) != 0 && keycode >= SDLK_a && keycode <= SDLK_z)
      textCommand(keycode);
    return;
  }
  const std::optional<Key> k = keyOf(keycode);
  if (!k)
    return;
  const std::uint32_t bit = keyBit(*k);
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

void SdlInput::pump() {
  pressTimes_.clear();
  SDL_Event e;
  while (SDL_PollEvent(&e)) {
    switch (e.type) {
    case SDL_QUIT:
      quit_ = true;
      break;
    case SDL_WINDOWEVENT:
      if (e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED)
        resized_ = std::pair{e.window.data1, e.window.data2};
      else if (e.window.event == SDL_WINDOWEVENT_CLOSE)
        quit_ = true;
      break;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
      // Touches come as finger events; their mouse copies would strike a second time.
      if (e.button.which == SDL_TOUCH_MOUSEID || e.button.button != SDL_BUTTON_LEFT)
        break;
      pointer_ = toPixels(static_cast<float>(e.button.x), static_cast<float>(e.button.y));
      if (e.type == SDL_MOUSEBUTTONDOWN) {
        pressTimes_.push_back(sdlSecondsOfEvent(e.button.timestamp));
        if (!mouseTouch_.active || mouseTouch_.phase == TouchPhase::Ended)
          mouseTouch_ = Finger{true, 0, 0, pointer_, TouchPhase::Began, false};
        pointerHeld_ = true;
        pointerPressedThisFrame_ = true;
        pointerReleasePending_ = false;
      } else if (pointerPressedThisFrame_) {
        pointerReleasePending_ = true;
      } else {
        pointerHeld_ = false;
      }
      if (e.type == SDL_MOUSEBUTTONUP && mouseTouch_.active && !mouseTouch_.endPending &&
          mouseTouch_.phase != TouchPhase::Ended) {
        if (mouseTouch_.phase == TouchPhase::Began) {
          mouseTouch_.endPending = true;
        } else {
          mouseTouch_.position = pointer_;
          mouseTouch_.phase = TouchPhase::Ended;
        }
      }
      break;
    case SDL_MOUSEMOTION:
      if (e.motion.which == SDL_TOUCH_MOUSEID)
        break;
      pointer_ = toPixels(static_cast<float>(e.motion.x), static_cast<float>(e.motion.y));
      if (mouseTouch_.active && !mouseTouch_.endPending && mouseTouch_.phase != TouchPhase::Ended) {
        mouseTouch_.position = pointer_;
        if (mouseTouch_.phase != TouchPhase::Began)
          mouseTouch_.phase = TouchPhase::Moved;
      }
      break;
    case SDL_FINGERDOWN:
      pressTimes_.push_back(sdlSecondsOfEvent(e.tfinger.timestamp));
      fingerDown(e.tfinger.touchId, e.tfinger.fingerId, fingerPixels(e.tfinger.x, e.tfinger.y));
      break;
    case SDL_FINGERMOTION:
      fingerMove(e.tfinger.touchId, e.tfinger.fingerId, fingerPixels(e.tfinger.x, e.tfinger.y));
      break;
    case SDL_FINGERUP:
      fingerUp(e.tfinger.touchId, e.tfinger.fingerId, fingerPixels(e.tfinger.x, e.tfinger.y));
      break;
    case SDL_KEYDOWN:
      if (!e.key.repeat) {
        pressTimes_.push_back(sdlSecondsOfEvent(e.key.timestamp));
        key(e.key.keysym.sym, true, e.key.keysym.mod);
      }
      break;
    case SDL_KEYUP:
      key(e.key.keysym.sym, false, e.key.keysym.mod);
      break;
    case SDL_TEXTINPUT:
      if (textFocus_ && textFocus_())
        text_.append(e.text.text);
      break;
    case SDL_SENSORUPDATE:
      if (sensor_ && e.sensor.which == SDL_SensorGetInstanceID(static_cast<SDL_Sensor*>(sensor_)))
        acceleration_ = Vector3{e.sensor.data[0] / SDL_STANDARD_GRAVITY,
                                e.sensor.data[1] / SDL_STANDARD_GRAVITY,
                                e.sensor.data[2] / SDL_STANDARD_GRAVITY};
      break;
    default:
      break;
    }
  }
}

void SdlInput::report(Finger& f, int id, InputFrame& frame) {
  if (!f.active)
    return;
  frame.addTouch(Touch{id, f.position, f.phase, 1.0f, false, &f == &mouseTouch_});
  if (f.phase == TouchPhase::Ended) {
    f.active = false;
  } else if (f.endPending) {
    f.phase = TouchPhase::Ended;
    f.endPending = false;
  } else {
    f.phase = TouchPhase::Stationary;
  }
}

void SdlInput::read(std::uint64_t frameCount, InputFrame& frame) {
  (void)frameCount;
  for (int i = 0; i < kFingers; ++i)
    report(fingers_[static_cast<std::size_t>(i)], i, frame);
  report(mouseTouch_, kMouseTouchId, frame);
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
