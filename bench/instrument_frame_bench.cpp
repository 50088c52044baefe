#include <benchmark/benchmark.h>

#include <array>
#include <memory>
#include <string>

#include "instrument/instrument_types.h"
#include "instrument/note_behaviour.h"
#include "instrument/note_controller.h"
#include "platform/audio.h"
#include "platform/core/clock.h"
#include "platform/data/app_folders.h"
#include "platform/data/assets.h"
#include "platform/data/scene_file.h"
#include "platform/input/input.h"
#include "platform/input/screen.h"
#include "platform/render/camera.h"
#include "platform/scene/world.h"
#include "tests/instrument/ten_fingers.h"

namespace kalimba {
namespace {

using testing::TenFingers;

// Mixes nothing: the frame's cost without the mixing of its samples. `consume` takes the frame's
// commands as an audio thread would, in a block of no samples, so they do not pile up.
class Discard final : public AudioDevice {
public:
  void start(AudioCallback& callback) override { callback_ = &callback; }
  void stop() override { callback_ = nullptr; }
  void consume() {
    if (callback_)
      callback_->renderOnAudioThread({});
  }
  int sampleRate() const override { return 48000; }
  bool threaded() const override { return false; }

private:
  AudioCallback* callback_ = nullptr;
};

// One frame of the shipped 17-tine model with ten touches, seven new contacts starting notes
// (press) or seven releases starting them (hybrid), after the pools have warmed up. With `mix`
// the frame includes the offline mixing of its 750 samples.
void InstrumentFrame(benchmark::State& state, bool raycast, GestureType gesture, bool mix) {
  registerInstrumentTypes();
  World world(WorldOptions{std::make_unique<FixedStepClock>(1.0 / 64.0)});
  world.state<Screen>() = Screen{1280, 720};
  Discard* discard = nullptr;
  if (!mix) {
    auto device = std::make_unique<Discard>();
    discard = device.get();
    AudioSystem::Of(world).setDevice(std::move(device));
  } else {
    AudioSystem::Of(world);
  }
  auto frame = [&] {
    world.step();
    if (discard)
      discard->consume();
  };
  Assets assets(AppFolders::current().content());
  NoteController* controller = nullptr;
  world.loadScene("kalimba17", [&](Scene&) {
    for (SceneObject* root : SceneFile::read(world, assets, "scenes/kalimba17.json"))
      if (NoteController* c = root->getComponent<NoteController>())
        controller = c;
    controller->m_GestureType = gesture;
    if (raycast) {
      controller->UseRaycast = true;
      controller->ProxyBehaviours();
    }
  });
  std::array<Vector2, 17> at{};
  for (int k = 0; k < 17; ++k) {
    const Bounds b = controller->Behaviours()[static_cast<std::size_t>(k)]->measureBounds();
    const Vector3 p = controller->m_Camera->WorldToScreenPoint(
        {b.center.x, b.max().y - 0.6f * b.size().y, b.center.z});
    at[static_cast<std::size_t>(k)] = {p.x, p.y};
  }
  world.state<Input>().setSource(world, std::make_unique<TenFingers>(at));
  long notes = 0;
  NoteController::OnNotePlayed(world)->add([&](int) { ++notes; });
  for (int i = 0; i < 300; ++i)
    frame();
  notes = 0;
  for (auto _ : state)
    frame();
  state.counters["notes/frame"] =
      static_cast<double>(notes) / static_cast<double>(state.iterations());
}

BENCHMARK_CAPTURE(InstrumentFrame, rectangles_press, false, GestureType::PRESS, false);
BENCHMARK_CAPTURE(InstrumentFrame, rectangles_hybrid, false, GestureType::HYBRID, false);
BENCHMARK_CAPTURE(InstrumentFrame, rays_press, true, GestureType::PRESS, false);
BENCHMARK_CAPTURE(InstrumentFrame, rays_hybrid, true, GestureType::HYBRID, false);
BENCHMARK_CAPTURE(InstrumentFrame, rectangles_press_with_mix, false, GestureType::PRESS, true);
BENCHMARK_CAPTURE(InstrumentFrame, rays_press_with_mix, true, GestureType::PRESS, true);

} // namespace
} // namespace kalimba
