#pragma once

#include <exception>
#include <string>

#include "platform/core/log.h"
#include "platform/scene/component.h"

// Shared by the world's implementation files only; not part of the scene interface.

namespace kalimba {

namespace detail {

// A failing hook is logged and the frame goes on, as the rest of the scene still has to run.
template <class F> void guarded(const char* hook, F&& fn) {
  try {
    fn();
  } catch (const std::exception& e) {
    Log::error(std::string(hook) + " hook failed: " + e.what());
  } catch (...) {
    Log::error(std::string(hook) + " hook failed");
  }
}

} // namespace detail

// Component hooks are protected; the world is their only caller.
struct HookCaller {
  static void created(Component& c) {
    detail::guarded("created", [&] { c.onCreated(); });
  }
  static void enabled(Component& c) {
    detail::guarded("enabled", [&] { c.onEnabled(); });
  }
  static void started(Component& c) {
    detail::guarded("started", [&] { c.onStarted(); });
  }
  static void frame(Component& c) {
    detail::guarded("frame", [&] { c.onFrame(); });
  }
  static void afterFrame(Component& c) {
    detail::guarded("after-frame", [&] { c.onAfterFrame(); });
  }
  static void afterRender(Component& c) {
    detail::guarded("after-render", [&] { c.onAfterRender(); });
  }
  static void disabled(Component& c) {
    detail::guarded("disabled", [&] { c.onDisabled(); });
  }
  static void destroyed(Component& c) {
    detail::guarded("destroyed", [&] { c.onDestroyed(); });
  }
};

} // namespace kalimba
