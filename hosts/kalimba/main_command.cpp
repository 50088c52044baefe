#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "hosts/kalimba/command.h"
#include "platform/scene/world.h"

namespace kalimba::host {

namespace {

// A tine stand-in: swings about x with a decaying sine, as a struck tine does.
class Swing : public Component {
public:
  float amplitude = 12.0f;
  int swings = 0;

protected:
  void onFrame() override {
    const Time& t = world().time();
    float angle = amplitude * std::exp(-1.5f * static_cast<float>(t.time)) *
                  std::sin(2.0f * 3.14159265f * 3.0f * static_cast<float>(t.time));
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

  World world(WorldOptions{std::make_unique<FixedStepClock>(step)});
  Swing* swing = nullptr;
  world.loadScene("Kalimba", [&](Scene&) {
    auto& body = world.createObject("Kalimba");
    auto& tine = world.createObject("tine0", &body);
    tine.transform().setLocalPosition({0, 0, 90});
    swing = &tine.addComponent<Swing>();
  });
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
  std::printf("tine swings: %d, routine steps: %d, last angle: %.3f\n", swing->swings,
              routineSteps, swing->transform().localEulerAngles().x);
  return kExitOk;
}

const CommandRegistration registration{{"", "the main job", &runMainJob}};

} // namespace

} // namespace kalimba::host
