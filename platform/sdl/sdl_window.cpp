/*
 * Owns an SDL window with an OpenGL 3.3 core context, copies finished frames into it and holds the
 * caller to a frame rate. show() blits a target at the drawable's current size and swaps; pace()
 * sleeps until the next frame is due. setFramerate() turns its two settings into a swap interval
 * and a period by way of paceFor(), and restarts the schedule in next_ that pace() follows.
 */
#include "platform/sdl/sdl_window.h"

#include <algorithm>
#include <string>
#include <thread>
#include <vector>

#include <SDL.h>
#include <epoxy/gl.h>

#include "platform/render/gl/driver_libraries.h"
#include "platform/render/gl/frame_target.h"

namespace kalimba {

namespace {

SDL_Window* sdlWindow(void* window) {
  return static_cast<SDL_Window*>(window);
}

} // namespace

SdlWindow::SdlWindow(const Options& options) {
  // Taken before SDL's video start-up and the context bring in the GL driver, so that
  // keepLoadedSince() can tell which libraries are new.
  const std::vector<std::string> before = loadedLibraries();
  if (SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0)
    throw RenderError(std::string("no window: ") + SDL_GetError());
  // SDL reads these attributes when it makes the window and the context, so they have to be set
  // before both.
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
  SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
  // The scene is drawn off-screen with its own depth; the window only receives the copy.
  SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 0);
  window_ = SDL_CreateWindow(options.title.c_str(), SDL_WINDOWPOS_UNDEFINED,
                             SDL_WINDOWPOS_UNDEFINED, options.width, options.height,
                             SDL_WINDOW_OPENGL | SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
  if (!window_) {
    // The text is copied before the clean-up, whose SDL calls may replace it. A constructor that
    // throws gets no destructor call, so each failure undoes the earlier steps itself.
    std::string reason = SDL_GetError();
    SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
    throw RenderError("no window: " + reason);
  }
  context_ = SDL_GL_CreateContext(sdlWindow(window_));
  if (!context_) {
    std::string reason = SDL_GetError();
    SDL_DestroyWindow(sdlWindow(window_));
    SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
    throw RenderError("no OpenGL 3.3 core context for the window: " + reason);
  }
  keepLoadedSince(before);
  makeCurrent();
  (void)setFramerate(-1, 1);
}

SdlWindow::~SdlWindow() {
  // glDeleteFramebuffers acts on the current context, so this window's must be current, and is
  // deleted after.
  makeCurrent();
  if (readFramebuffer_)
    glDeleteFramebuffers(1, &readFramebuffer_);
  SDL_GL_DeleteContext(static_cast<SDL_GLContext>(context_));
  SDL_DestroyWindow(sdlWindow(window_));
  // Closing the display connection ends the GL driver's threads, which must not outlive the
  // program's main; the driver itself stays loaded (keepLoadedSince).
  SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
}

void SdlWindow::makeCurrent() {
  SDL_GL_MakeCurrent(sdlWindow(window_), static_cast<SDL_GLContext>(context_));
}

std::pair<int, int> SdlWindow::drawableSize() const {
  int w = 0, h = 0;
  SDL_GL_GetDrawableSize(sdlWindow(window_), &w, &h);
  return {w, h};
}

std::pair<int, int> SdlWindow::windowSize() const {
  int w = 0, h = 0;
  SDL_GetWindowSize(sdlWindow(window_), &w, &h);
  return {w, h};
}

std::uint32_t SdlWindow::windowId() const {
  return SDL_GetWindowID(sdlWindow(window_));
}

void SdlWindow::setSize(int width, int height) {
  SDL_SetWindowSize(sdlWindow(window_), width, height);
}

void SdlWindow::present() {
  SDL_GL_SwapWindow(sdlWindow(window_));
}

std::string SdlWindow::description() const {
  const auto* renderer = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
  const auto* version = reinterpret_cast<const char*>(glGetString(GL_VERSION));
  return std::string("SDL window (") + SDL_GetCurrentVideoDriver() +
         "): " + (renderer ? renderer : "?") + " " + (version ? version : "?");
}

void SdlWindow::show(const FrameTarget& target) {
  const auto [w, h] = drawableSize();
  target.blitToWindow(readFramebuffer_, w, h);
  present();
}

// A positive vSyncCount wins over the target: at 60 Hz a count of 2 gives interval 2 and 30 frames
// a second. With a count of 0, a target of 50 gives 50 and a negative one gives the display's
// rate. When both are 0 the rate is left at Pace's default. An unknown display rate, passed as 0,
// counts as 60.
SdlWindow::Pace SdlWindow::paceFor(int targetFrameRate, int vSyncCount, int displayRate) {
  Pace pace;
  pace.swapInterval = std::max(0, vSyncCount);
  if (targetFrameRate == 0 && pace.swapInterval == 0)
    return pace;
  const int display = displayRate > 0 ? displayRate : 60;
  if (pace.swapInterval > 0)
    pace.framesPerSecond = static_cast<double>(display) / pace.swapInterval;
  else
    pace.framesPerSecond = targetFrameRate > 0 ? targetFrameRate : display;
  return pace;
}

SdlWindow::Pace SdlWindow::setFramerate(int targetFrameRate, int vSyncCount) {
  using namespace std::chrono;
  SDL_DisplayMode mode{};
  const int display = SDL_GetWindowDisplayIndex(sdlWindow(window_));
  const int refresh =
      display >= 0 && SDL_GetCurrentDisplayMode(display, &mode) == 0 ? mode.refresh_rate : 0;
  const Pace pace = paceFor(targetFrameRate, vSyncCount, refresh);
  // A driver that takes no interval above 1 still syncs; pace() keeps the slower rate.
  if (SDL_GL_SetSwapInterval(pace.swapInterval) != 0 && pace.swapInterval > 1)
    SDL_GL_SetSwapInterval(1);
  // A rate of 60 gives about 16.7 ms; without a rate the period is zero, which pace() takes as no
  // limit.
  period_ =
      pace.framesPerSecond > 0
          ? duration_cast<steady_clock::duration>(duration<double>(1.0 / pace.framesPerSecond))
          : steady_clock::duration{};
  next_ = steady_clock::now() + period_;
  return pace;
}

void SdlWindow::pace() {
  if (period_ == std::chrono::steady_clock::duration{})
    return;
  // Read before the sleep, so waking late does not shift the schedule. With a period of 10 ms and
  // a frame due at 100, arriving at 95 makes the next due at 110; arriving at 103 makes it 113.
  const auto now = std::chrono::steady_clock::now();
  if (now < next_)
    std::this_thread::sleep_until(next_);
  // A frame that ran late starts the count again rather than rushing to catch up.
  next_ = std::max(next_, now) + period_;
}

} // namespace kalimba
