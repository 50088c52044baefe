/*
 * Turns SDL events into pointer, touch, key and text state. pump() empties SDL's queue, sending
 * positions through toPixels() or fingerPixels() into state_ and keys through key(), which asks
 * textFocus_ whether they are text or key presses; read() then fills the frame from state_. Quit,
 * Escape and resizes are set aside for the host. Positions are mapped with the sizes last given to
 * setSizes(), all 1 until then, so it has to be called before the first pump() and again after a
 * resize.
 */
#include "platform/sdl/sdl_input.h"

#include <SDL.h>

#include "platform/sdl/sdl_clock.h"

namespace kalimba {

namespace {

std::optional<Key> keyOf(SDL_Keycode code) {
  // Digits map by offset, so the Alpha keys must be consecutive in Key: SDLK_3 gives Alpha0 + 3.
  if (code >= SDLK_0 && code <= SDLK_9)
    return static_cast<Key>(static_cast<int>(Key::Alpha0) + (code - SDLK_0));
  switch (code) {
  case SDLK_SPACE:
    return Key::Space;
  case SDLK_LSHIFT:
    return Key::LeftShift;
  case SDLK_LALT:
    return Key::LeftAlt;
  case SDLK_UP:
    return Key::UpArrow;
  case SDLK_DOWN:
    return Key::DownArrow;
  case SDLK_LEFT:
    return Key::LeftArrow;
  case SDLK_RIGHT:
    return Key::RightArrow;
  case SDLK_PAGEUP:
    return Key::PageUp;
  case SDLK_PAGEDOWN:
    return Key::PageDown;
  case SDLK_HOME:
    return Key::Home;
  case SDLK_END:
    return Key::End;
  default:
    return std::nullopt;
  }
}

} // namespace

SdlInput::SdlInput() {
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
  // Each size is at least 1, since toPixels() divides by the window's and a 0 there would give no
  // usable position.
  windowWidth_ = std::max(1, windowWidth);
  windowHeight_ = std::max(1, windowHeight);
  pixelWidth_ = std::max(1, pixelWidth);
  pixelHeight_ = std::max(1, pixelHeight);
}

// Scales window units to pixels, which differ on high-density displays, and flips y. With a window
// of 800 x 600 and 1600 x 1200 pixels, (100, 50) becomes (200, 1200 - 100) = (200, 1100).
Vector2 SdlInput::toPixels(float x, float y) const {
  const float sx = static_cast<float>(pixelWidth_) / static_cast<float>(windowWidth_);
  const float sy = static_cast<float>(pixelHeight_) / static_cast<float>(windowHeight_);
  return {x * sx, static_cast<float>(pixelHeight_) - y * sy};
}

// Finger coordinates run from 0 to 1, so the window's size plays no part: with 1600 x 1200 pixels,
// (0.25, 0.25) becomes (400, 900).
Vector2 SdlInput::fingerPixels(float x, float y) const {
  return {x * static_cast<float>(pixelWidth_), (1.0f - y) * static_cast<float>(pixelHeight_)};
}

bool SdlInput::takeEscape() {
  const bool pressed = escape_;
  escape_ = false;
  return pressed;
}

std::optional<std::pair<int, int>> SdlInput::takeResize() {
  // Copying an optional leaves the source set, so the reset is what makes a resize come out once.
  // Several resizes between two calls leave just the last size.
  auto size = resized_;
  resized_.reset();
  return size;
}

// Ctrl and a letter, in the typed text as the control code it stands for (Ctrl+A is 0x01), which
// the focused input reads as its editing command.
void SdlInput::textCommand(int keycode) {
  switch (keycode) {
  case SDLK_a:
  case SDLK_c:
  case SDLK_v:
  case SDLK_x:
    // SDL's letter keycodes are consecutive as in ASCII, so Ctrl+V gives 22 (0x16).
    state_.typed(std::string(1, static_cast<char>(keycode - SDLK_a + 1)));
    break;
  default:
    break;
  }
}

void SdlInput::key(int keycode, bool down, int modifiers) {
  // Escape never goes to state_: it is kept for takeEscape(), or dropped while a text input has
  // the focus.
  if (keycode == SDLK_ESCAPE) {
    if (down && !(textFocus_ && textFocus_()))
      escape_ = true;
    return;
  }
  // Printable characters arrive as SDL_TEXTINPUT events, so just the keys that bring none are
  // turned into text here; handling the others too would type them twice.
  if (textFocus_ && textFocus_()) {
    if (down && keycode == SDLK_BACKSPACE)
      state_.typed("\b");
    else if (down && (keycode == SDLK_RETURN || keycode == SDLK_KP_ENTER))
      state_.typed("\n");
    else if (down && (modifiers & KMOD_CTRL) != 0 && keycode >= SDLK_a && keycode <= SDLK_z)
      textCommand(keycode);
    return;
  }
  if (const std::optional<Key> k = keyOf(keycode))
    state_.key(*k, down);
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
      if (e.type == SDL_MOUSEBUTTONDOWN) {
        pressTimes_.push_back(sdlSecondsOfEvent(e.button.timestamp));
        state_.mouseDown(toPixels(static_cast<float>(e.button.x), static_cast<float>(e.button.y)));
      } else {
        state_.mouseUp(toPixels(static_cast<float>(e.button.x), static_cast<float>(e.button.y)));
      }
      break;
    case SDL_MOUSEMOTION:
      if (e.motion.which == SDL_TOUCH_MOUSEID)
        break;
      state_.mouseMove(toPixels(static_cast<float>(e.motion.x), static_cast<float>(e.motion.y)));
      break;
    case SDL_MOUSEWHEEL:
      // SDL reverses y when it marks the wheel as flipped; negating it gives the same sign for
      // both settings.
      if (e.wheel.which != SDL_TOUCH_MOUSEID)
        state_.wheel(static_cast<float>(e.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -e.wheel.y
                                                                                    : e.wheel.y));
      break;
    case SDL_FINGERDOWN:
      pressTimes_.push_back(sdlSecondsOfEvent(e.tfinger.timestamp));
      state_.fingerDown(e.tfinger.touchId, e.tfinger.fingerId,
                        fingerPixels(e.tfinger.x, e.tfinger.y));
      break;
    case SDL_FINGERMOTION:
      state_.fingerMove(e.tfinger.touchId, e.tfinger.fingerId,
                        fingerPixels(e.tfinger.x, e.tfinger.y));
      break;
    case SDL_FINGERUP:
      state_.fingerUp(e.tfinger.touchId, e.tfinger.fingerId,
                      fingerPixels(e.tfinger.x, e.tfinger.y));
      break;
    case SDL_KEYDOWN:
      // SDL sends further down events while a key is held; without this test each would add a
      // press time.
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
        state_.typed(e.text.text);
      break;
    case SDL_SENSORUPDATE:
      // SDL reports acceleration in metres per second squared, so a reading of 9.80665 becomes 1
      // g. Events from other sensors are passed over.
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

void SdlInput::read(std::uint64_t frameCount, InputFrame& frame) {
  (void)frameCount;
  state_.read(frame);
}

} // namespace kalimba
