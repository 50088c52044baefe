// Running kalimba-app from a test: in a virtual display of its own (xvfb-run -a, so parallel
// tests never share one), at fixed 1/60 s steps with the trace on, fed a script of input events.
#pragma once

#include <filesystem>
#include <fstream>
#include <string>

#include <fmt/format.h>

#include "hosts/app/app_types.h"
#include "hosts/session/session.h"
#include "platform/data/scene_file.h"
#include "platform/input/screen.h"
#include "platform/scene/world.h"
#include "platform/ui/ui_rect.h"
#include "tests/hosts/kalimba/run_command.h"
#include "tests/support/temp_folder.h"

namespace kalimba::testing {

struct AppRun {
  int exitCode;
  std::string out;    // standard output: the trace
  std::string errors; // standard error
};

// Runs the app on `script` with `options`, its data folder `folder`/data, its input and output
// files in `folder`. `audioDriver` is SDL's (dummy: a thread that pulls buffers into nothing);
// without `trace` the app runs as a user starts it, printing only what it must.
inline AppRun runApp(const std::filesystem::path& folder, const std::string& script,
                     const std::string& options, const std::string& audioDriver = "dummy",
                     bool trace = true) {
  const auto scriptFile = folder / "input.txt";
  std::ofstream(scriptFile) << script;
  const auto outFile = folder / "out.txt";
  const auto errFile = folder / "err.txt";
  const std::string command = fmt::format(
      "{{ SDL_AUDIODRIVER={} KALIMBA_DATA='{}' xvfb-run -a -s '-screen 0 3840x2160x24' '{}' "
      "--fixed-step {}--script '{}' {} >'{}' 2>'{}'; }}",
      audioDriver, (folder / "data").string(), KALIMBA_APP_EXE, trace ? "--trace " : "",
      scriptFile.string(), options, outFile.string(), errFile.string());
  const CommandResult result = runCommand(command);
  return {result.exitCode, readTextFile(outFile), readTextFile(errFile)};
}

// Where a screen's scene lays out a UI rectangle on a screen of width x height pixels: its
// rectangle in pixels, origin bottom left; empty when the scene has no such rectangle.
inline Rect laidOut(const std::string& scene, const std::string& path, int width = 1280,
                    int height = 720) {
  app::registerAppTypes();
  host::HeadlessSession session;
  session.world().state<Screen>() = Screen{width, height};
  SceneFile::load(session.world(), session.assets(), scene);
  session.world().step();
  const SceneObject* o = session.world().find(path);
  const UiRect* r = o ? o->getComponent<UiRect>() : nullptr;
  return r ? r->screenRect() : Rect{};
}

} // namespace kalimba::testing
