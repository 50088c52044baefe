#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "hosts/kalimba/command.h"
#include "platform/data/app_folders.h"
#include "platform/data/assets.h"
#include "platform/data/component_types.h"
#include "platform/data/scene_file.h"
#include "platform/scene/world.h"

namespace kalimba::host {

namespace {

// A tine stand-in: swings about x with a decaying sine, as a struck tine does.
class Swing : public Component {
public:
  float amplitude = 12.0f;
  float frequency = 3.0f;
  int swings = 0;

protected:
  void onFrame() override {
    const Time& t = world().time();
    float angle = amplitude * std::exp(-1.5f * static_cast<float>(t.time)) *
                  std::sin(2.0f * 3.14159265f * frequency * static_cast<float>(t.time));
    if ((angle >= 0) != (last_ >= 0))
      ++swings;
    last_ = angle;
    transform().setLocalEulerAngles({angle, 0, 0});
  }

private:
  float last_ = 0;
};

bool parsePositive(const std::string& text, double& out) {
  char* end = nullptr;
  out = std::strtod(text.c_str(), &end);
  return end && *end == '\0' && out > 0;
}

int runMainJob(std::span<const std::string> args) {
  double seconds = 2.0;
  double step = 1.0 / 64.0;
  for (std::size_t i = 0; i < args.size(); i += 2) {
    const std::string& a = args[i];
    if (a == "--help" || a == "-h") {
      std::printf("usage: kalimba [--seconds S] [--step S]\n\n"
                  "Runs the main job: builds a small world headless and runs it frame by frame.\n");
      return kExitOk;
    }
    double* target = a == "--seconds" ? &seconds : a == "--step" ? &step : nullptr;
    if (!target) {
      std::fprintf(stderr, "kalimba: unknown option '%s'\n", a.c_str());
      return kExitUsage;
    }
    if (i + 1 >= args.size() || !parsePositive(args[i + 1], *target)) {
      std::fprintf(stderr, "kalimba: %s needs a positive number\n", a.c_str());
      return kExitUsage;
    }
  }

  static const bool registered = [] {
    ComponentTypes::add<Swing>("Swing")
        .field("amplitude", &Swing::amplitude)
        .field("frequency", &Swing::frequency);
    return true;
  }();
  (void)registered;

  World world(WorldOptions{std::make_unique<FixedStepClock>(step)});
  Assets assets(AppFolders::current().content());
  SceneFile::load(world, assets, "scenes/demo.json");
  std::vector<Swing*> tines;
  world.activeScene().root(0)->getComponentsInChildren(tines);
  int routineSteps = 0;
  world.startAppRoutine([](int& n) -> Routine {
    for (;;) {
      co_await waitSeconds(0.5);
      ++n;
    }
  }(routineSteps));
  while (world.time().time < seconds)
    world.step();

  std::printf("kalimba: ran %llu frames (%.3f s of game time at %.6f s a frame)\n",
              static_cast<unsigned long long>(world.time().frameCount), world.time().time, step);
  std::printf("content: %s\n", AppFolders::current().content().string().c_str());
  for (std::size_t i = 0; i < tines.size(); ++i)
    std::printf("tine %zu: %d swings\n", i, tines[i]->swings);
  std::printf("routine steps: %d\n", routineSteps);
  return kExitOk;
}

const CommandRegistration registration{{"", "the main job", &runMainJob}};

} // namespace

} // namespace kalimba::host
