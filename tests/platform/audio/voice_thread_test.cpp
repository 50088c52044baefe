#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <thread>
#include <vector>

#include "platform/audio.h"
#include "tests/support/world_fixture.h"

namespace kalimba {
namespace {

// Touches its own memory on every block, so a call after it was freed is caught.
class Meter : public Component, public MixFilter {
public:
  void filterOnAudioThread(std::span<float> samples, int channels, int) override {
    for (size_t i = 0; i < samples.size(); ++i)
      peaks[i % peaks.size()] = std::max(peaks[i % peaks.size()], samples[i]);
    frames.fetch_add(samples.size() / static_cast<size_t>(channels), std::memory_order_relaxed);
  }
  std::array<float, 64> peaks{};
  std::atomic<size_t> frames{0};
};

class VoiceThreads : public testing::WorldFixture {};

// The device's thread mixes as fast as it can while every frame starts, stops and changes
// voices and destroys voices, clips and filter components in the middle of playback.
TEST_F(VoiceThreads, VoicesClipsAndFiltersComeAndGoWhileTheAudioThreadMixes) {
  auto device = std::make_unique<NullDevice>(128, /*paced=*/false);
  NullDevice* null = device.get();
  AudioSystem::Of(world()).setDevice(std::move(device));
  SceneObject& ears = world().createObject("ears");
  ears.addComponent<Listener>();
  Meter& steady = ears.addComponent<Meter>();

  std::vector<Voice*> voices;
  std::vector<Meter*> meters;
  for (int frame = 0; frame < 600; ++frame) {
    auto clip = Clip::Create("tick", 1 + frame % 2, frame % 2 ? 44100 : 48000,
                             std::vector<float>(static_cast<size_t>(300 + frame * 7 % 2000), 0.1f));
    if (frame % 3 == 0) {
      Voice& v = world().createObject("voice").addComponent<Voice>();
      v.setSpatialBlend(static_cast<float>(frame % 4) / 3.0f);
      v.transform().setPosition({static_cast<float>(frame % 9), 0, 1});
      voices.push_back(&v);
    }
    for (size_t i = 0; i < voices.size(); ++i) {
      Voice& v = *voices[i];
      switch ((frame + static_cast<int>(i)) % 5) {
      case 0:
        v.setClip(clip);
        v.Play();
        break;
      case 1:
        v.setVolume(static_cast<float>(i % 10) / 10.0f);
        v.setPan(static_cast<float>(frame % 3) - 1.0f);
        break;
      case 2:
        v.setPlayPosition(v.playPosition() / 2);
        break;
      case 3:
        v.Stop();
        break;
      default:
        v.setLoop(!v.loop());
        v.Play();
        break;
      }
    }
    if (frame % 4 == 1 && !voices.empty()) {
      world().destroy(voices.front()->object());
      voices.erase(voices.begin());
    }
    if (frame % 5 == 0)
      meters.push_back(&ears.addComponent<Meter>());
    if (frame % 5 == 2 && !meters.empty()) {
      world().destroy(*meters.front());
      meters.erase(meters.begin());
    }
    step();
  }
  // On a loaded machine the audio thread may not have run a block yet: step on until it has
  // delivered one through the filters (filters are handed held blocks in the Audio phase).
  for (int i = 0; i < 100000 && steady.frames.load() == 0; ++i) {
    const auto before = null->blocksRendered();
    while (null->blocksRendered() == before)
      std::this_thread::yield();
    step();
  }
  EXPECT_GT(null->blocksRendered(), 0u);
  EXPECT_GT(steady.frames.load(), 0u);
  // The listener's object goes with its filters while the device still runs.
  world().destroy(ears);
  step(3);
}

} // namespace
} // namespace kalimba
