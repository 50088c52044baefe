/*
 * Makes OpenGL contexts that have no surface, all on one display that they share by reference
 * count. makeSurfacelessContext builds an EglContext, which first acquires the Display; when none
 * is open, that picks a platform and pins the libraries it brought in. The context is then created
 * in steps that depend on each other: extension check, API binding, config, creation, making it
 * current. A refused step ends in a RenderError that names it. On the way out the context is
 * destroyed before its share of the display is let go.
 */
#include "platform/render/gl/egl_context.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/render/gl/driver_libraries.h"
#include "platform/render/gl/gl.h"

namespace kalimba {
namespace {

// Matches whole words of a space-separated list, since one extension's name can begin another's.
// Searching "EGL_EXT_device_base EGL_EXT_device" for "EGL_EXT_device" first hits offset 0, where
// '_' follows, and goes on to the hit at offset 20. A null list, which eglQueryString gives on
// failure, contains nothing.
bool hasExtension(const char* list, const char* name) {
  if (!list)
    return false;
  const std::size_t length = std::strlen(name);
  // Stepping over the whole name after a partial hit misses nothing: a true match starts after a
  // space, and the name holds none. The name must not be empty, or p would not advance.
  for (const char* p = list; (p = std::strstr(p, name)) != nullptr; p += length) {
    const bool startsWord = p == list || p[-1] == ' ';
    const bool endsWord = p[length] == ' ' || p[length] == '\0';
    if (startsWord && endsWord)
      return true;
  }
  return false;
}

// Codes without a case come out in hex. EGL_SUCCESS is one of them: a call that gave nothing but
// recorded no error reads "EGL error 0x3000".
std::string eglErrorName(EGLint error) {
  switch (error) {
  case EGL_NOT_INITIALIZED:
    return "EGL_NOT_INITIALIZED";
  case EGL_BAD_ACCESS:
    return "EGL_BAD_ACCESS";
  case EGL_BAD_ALLOC:
    return "EGL_BAD_ALLOC";
  case EGL_BAD_ATTRIBUTE:
    return "EGL_BAD_ATTRIBUTE";
  case EGL_BAD_CONFIG:
    return "EGL_BAD_CONFIG";
  case EGL_BAD_CONTEXT:
    return "EGL_BAD_CONTEXT";
  case EGL_BAD_DISPLAY:
    return "EGL_BAD_DISPLAY";
  case EGL_BAD_MATCH:
    return "EGL_BAD_MATCH";
  case EGL_BAD_PARAMETER:
    return "EGL_BAD_PARAMETER";
  default: {
    // Room enough for "0x", the eight digits a 32-bit value can take and the terminator: 11
    // characters.
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "0x%04x", static_cast<unsigned>(error));
    return std::string("EGL error ") + buffer;
  }
  }
}

// A display with the wording for its kind, used in error messages and in the description. kind
// points at a string literal, so nobody frees it.
struct Platform {
  EGLDisplay display = EGL_NO_DISPLAY;
  const char* kind = "";
};

// The first software device of the device platform: without a GPU, Mesa lists llvmpipe there.
EGLDisplay softwareDeviceDisplay(const char* clientExtensions) {
  if (!hasExtension(clientExtensions, "EGL_EXT_platform_device") ||
      !hasExtension(clientExtensions, "EGL_EXT_device_enumeration"))
    return EGL_NO_DISPLAY;
  // Asked twice: first for the number of devices alone, then for the devices. The second call sets
  // count again to what it wrote, so the loop below goes by that.
  EGLint count = 0;
  if (!eglQueryDevicesEXT(0, nullptr, &count) || count <= 0)
    return EGL_NO_DISPLAY;
  std::vector<EGLDeviceEXT> devices(static_cast<std::size_t>(count));
  if (!eglQueryDevicesEXT(count, devices.data(), &count))
    return EGL_NO_DISPLAY;
  // Devices without the software mark are passed over, so a hardware GPU is not picked here. The
  // display found is returned uninitialised; initialisePlatform() does that.
  for (EGLint i = 0; i < count; ++i) {
    const char* deviceExtensions =
        eglQueryDeviceStringEXT(devices[static_cast<std::size_t>(i)], EGL_EXTENSIONS);
    if (hasExtension(deviceExtensions, "EGL_MESA_device_software"))
      return eglGetPlatformDisplayEXT(EGL_PLATFORM_DEVICE_EXT, devices[static_cast<std::size_t>(i)],
                                      nullptr);
  }
  return EGL_NO_DISPLAY;
}

// Initialises the surfaceless display, or a software device's when there is none.
Platform initialisePlatform() {
  // Client extensions are asked of no display; an EGL without them cannot name a platform.
  const char* client = eglQueryString(EGL_NO_DISPLAY, EGL_EXTENSIONS);
  if (!client || !hasExtension(client, "EGL_EXT_platform_base"))
    throw RenderError("no EGL surfaceless display: this EGL has no platform displays "
                      "(EGL_EXT_platform_base)");
  // Keeps the reason the first choice failed, for the final message if the second fails as well.
  std::string why;
  if (hasExtension(client, "EGL_MESA_platform_surfaceless")) {
    EGLDisplay display =
        eglGetPlatformDisplayEXT(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
    if (display != EGL_NO_DISPLAY && eglInitialize(display, nullptr, nullptr))
      return {display, "EGL surfaceless"};
    // eglGetError tells only about the latest EGL call on this thread, so it is read before the
    // device platform is tried.
    why = "the surfaceless platform does not initialise (" + eglErrorName(eglGetError()) + ")";
  } else {
    why = "EGL_MESA_platform_surfaceless is missing";
  }
  EGLDisplay display = softwareDeviceDisplay(client);
  if (display != EGL_NO_DISPLAY && eglInitialize(display, nullptr, nullptr))
    return {display, "EGL device"};
  throw RenderError("no EGL surfaceless display: " + why + ", and no software EGL device");
}

// The process's one EGL display, owned by the contexts made on it: the first opens it, the last
// to go terminates it, which stops the driver's threads (its rasteriser workers, its shader-cache
// writer). So a program whose contexts are gone before it returns ends with none of them running.
class Display {
public:
  // The weak pointer finds the display without keeping it alive: while a context holds it, lock()
  // gives the same object, and after the last has gone it gives null and a new display is opened.
  // The mutex keeps two threads from both opening one. If opening throws, current is unchanged and
  // the next call tries again.
  static std::shared_ptr<Display> acquire() {
    static std::mutex mutex;
    static std::weak_ptr<Display> current;
    const std::lock_guard lock(mutex);
    if (std::shared_ptr<Display> display = current.lock())
      return display;
    // The constructor is private, which std::make_shared could not reach.
    std::shared_ptr<Display> display(new Display);
    current = display;
    return display;
  }
  // The order counts: eglTerminate only marks a context that is still current for deletion, so
  // this thread lets go of its context first. The thread's own EGL state goes last.
  ~Display() {
    eglMakeCurrent(platform_.display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    eglTerminate(platform_.display);
    eglReleaseThread();
  }
  Display(const Display&) = delete;
  Display& operator=(const Display&) = delete;

  EGLDisplay handle() const { return platform_.display; }
  const char* kind() const { return platform_.kind; }

private:
  Display() {
    // Taken before the platform is touched, because whatever is missing from this list afterwards
    // gets pinned.
    const std::vector<std::string> before = loadedLibraries();
    platform_ = initialisePlatform();
    keepLoadedSince(before);
  }

  Platform platform_;
};

// One context and its share of the display. owner_ is initialised before display_, which copies
// the handle from it, and keeps that handle valid for as long as this object lives.
class EglContext final : public RenderContext {
public:
  EglContext() : owner_(Display::acquire()), display_(owner_->handle()) {
    // The destructor does not run for an object whose constructor throws, so a context made before
    // the failure is destroyed here. owner_ is complete by then and is released by itself.
    try {
      create(owner_->kind());
    } catch (...) {
      destroy();
      throw;
    }
  }
  ~EglContext() override { destroy(); }
  EglContext(const EglContext&) = delete;
  EglContext& operator=(const EglContext&) = delete;

  void makeCurrent() override {
    // Passing no surfaces with a real context is an error unless EGL_KHR_surfaceless_context is
    // there, which create() checks first.
    if (!eglMakeCurrent(display_, EGL_NO_SURFACE, EGL_NO_SURFACE, context_))
      throw RenderError("cannot make the EGL context current: " + eglErrorName(eglGetError()));
  }
  std::pair<int, int> drawableSize() const override { return {0, 0}; }
  void present() override {}
  std::string description() const override { return description_; }

private:
  void create(const char* kind) {
    const char* extensions = eglQueryString(display_, EGL_EXTENSIONS);
    if (!hasExtension(extensions, "EGL_KHR_surfaceless_context"))
      throw RenderError(std::string("no EGL surfaceless display: ") + kind +
                        " cannot make a context current without a surface "
                        "(EGL_KHR_surfaceless_context)");
    // The bound API decides which kind of context eglCreateContext makes, and EGL starts out with
    // OpenGL ES, so this has to come before it.
    if (!eglBindAPI(EGL_OPENGL_API))
      throw RenderError(std::string("no EGL surfaceless display: ") + kind +
                        " has no desktop OpenGL (" + eglErrorName(eglGetError()) + ")");

    // With no surface the context needs no config when the display allows that; otherwise any
    // config that renders desktop GL does, since only framebuffer objects are drawn into.
    EGLConfig config = EGL_NO_CONFIG_KHR;
    if (!hasExtension(extensions, "EGL_KHR_no_config_context")) {
      // EGL_SURFACE_TYPE left out would mean "can draw to windows"; 0 also accepts configs that
      // support no surface.
      const EGLint wanted[] = {EGL_RENDERABLE_TYPE, EGL_OPENGL_BIT, EGL_SURFACE_TYPE, 0, EGL_NONE};
      EGLint found = 0;
      // eglChooseConfig succeeds even when nothing matches, so the number found is tested too.
      if (!eglChooseConfig(display_, wanted, &config, 1, &found) || found < 1)
        throw RenderError(std::string("no EGL surfaceless display: ") + kind +
                          " has no config for desktop OpenGL");
    }
    const EGLint attributes[] = {EGL_CONTEXT_MAJOR_VERSION,
                                 3,
                                 EGL_CONTEXT_MINOR_VERSION,
                                 3,
                                 EGL_CONTEXT_OPENGL_PROFILE_MASK,
                                 EGL_CONTEXT_OPENGL_CORE_PROFILE_BIT,
                                 EGL_NONE};
    context_ = eglCreateContext(display_, config, EGL_NO_CONTEXT, attributes);
    if (context_ == EGL_NO_CONTEXT)
      throw RenderError(std::string("no OpenGL 3.3 core context on ") + kind + ": " +
                        eglErrorName(eglGetError()));
    // glGetString below needs a current context.
    makeCurrent();

    const auto text = [](GLenum name) {
      // A null result becomes "?", as a std::string cannot be built from null.
      const auto* s = reinterpret_cast<const char*>(glGetString(name));
      return std::string(s ? s : "?");
    };
    description_ = std::string(kind) + ": " + text(GL_RENDERER) + " " + text(GL_VERSION);
  }

  // Does nothing when no context was made or it is already gone. The context is released first if
  // it is current here, since eglDestroyContext would otherwise put off the deletion; another
  // context that is current stays so.
  void destroy() noexcept {
    if (context_ == EGL_NO_CONTEXT)
      return;
    if (eglGetCurrentContext() == context_)
      eglMakeCurrent(display_, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    eglDestroyContext(display_, context_);
    context_ = EGL_NO_CONTEXT;
  }

  std::shared_ptr<Display> owner_;
  EGLDisplay display_ = EGL_NO_DISPLAY;
  EGLContext context_ = EGL_NO_CONTEXT;
  std::string description_;
};

} // namespace

std::unique_ptr<RenderContext> makeSurfacelessContext() {
  return std::make_unique<EglContext>();
}

} // namespace kalimba
