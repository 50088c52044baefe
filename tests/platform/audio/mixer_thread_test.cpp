#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

#include "platform/audio/mixer.h"
#include "platform/audio/null_device.h"

namespace kalimba {
namespace {

struct CountingFilter final : MixFilter {
  std::atomic<uint64_t> frames{0};
  void filterOnAudioThread(std::span<float> samples, int channels, int) override {
    frames.fetch_add(samples.size() / channels, std::memory_order_relaxed);
  }
};

// The main thread churns voices, clips and filters every frame while the device's thread mixes
// as fast as it can; the sanitizers catch any race or any read of freed memory.
TEST(MixerThreads, MainThreadChangesVoicesEveryFrameWhileTheDeviceMixes) {
  Mixer mixer(256);
  NullDevice device(128, /*paced=*/false);
  EXPECT_EQ(device.sampleRate(), 48000);
  EXPECT_EQ(device.speakerMode(), SpeakerMode::Stereo);

  CountingFilter counter;
  std::vector<VoiceControl*> voices;
  device.start(mixer);
  for (int frame = 0; frame < 3000; ++frame) {
    // A clip made for this frame only: the voices hold it, the test lets go of it at once.
    auto clip = Clip::Create("short", 1 + frame % 2, frame % 3 == 0 ? 44100 : 48000,
                             std::vector<float>(static_cast<size_t>(200 + frame % 700), 0.25f));
    if (voices.size() < 24)
      voices.push_back(&mixer.createVoice());
    for (size_t i = 0; i < voices.size(); ++i) {
      VoiceControl& v = *voices[i];
      switch ((frame + static_cast<int>(i)) % 6) {
      case 0:
        v.setClip(clip);
        v.play();
        EXPECT_TRUE(v.isPlaying());
        break;
      case 1:
        v.setVolume(static_cast<float>(i) / 24.0f);
        v.setPan(static_cast<float>(frame % 5) * 0.5f - 1.0f);
        v.setPitch(0.5f + static_cast<float>(i % 4) * 0.5f);
        break;
      case 2:
        v.setPlayPosition(v.playPosition() / 2);
        break;
      case 3:
        v.stop();
        EXPECT_FALSE(v.isPlaying());
        break;
      case 4:
        v.setLoop(!v.loop());
        v.play();
        break;
      default:
        (void)v.isPlaying();
        break;
      }
    }
    if (frame % 7 == 3) {
      mixer.destroyVoice(*voices.front());
      voices.erase(voices.begin());
    }
    if (frame % 50 == 0) {
      MixFilter* f = &counter;
      mixer.setFilters(frame % 100 == 0 ? std::span<MixFilter* const>(&f, 1)
                                        : std::span<MixFilter* const>());
    }
    mixer.flush();
  }
  device.stop();
  EXPECT_GT(device.blocksRendered(), 0u);
  mixer.flush();
  EXPECT_LE(counter.frames.load(), mixer.framesRendered());
}

// A filter that is being freed: the mixer promises it is no longer called once setFilters returns.
// Each filter notes any call that arrives after its removal; the filters are kept alive to the end
// so a broken promise shows as a count, not only under a sanitizer.
struct RemovableFilter final : MixFilter {
  std::atomic<bool> installed{false};
  std::atomic<bool> removed{false};
  std::atomic<uint64_t>* callsAfterRemoval = nullptr;
  void filterOnAudioThread(std::span<float>, int, int) override {
    installed.store(true, std::memory_order_release);
    // Linger inside the call, so a removal that does not wait for the block is caught in the act.
    for (int spin = 0; spin < 5000 && !removed.load(std::memory_order_acquire); ++spin)
      std::this_thread::yield();
    if (removed.load(std::memory_order_acquire))
      callsAfterRemoval->fetch_add(1, std::memory_order_relaxed);
  }
};

TEST(MixerThreads, RemovedFiltersAreNotCalledAfterSetFiltersReturns) {
  Mixer mixer;
  NullDevice device(64, /*paced=*/false);
  std::atomic<uint64_t> callsAfterRemoval{0};
  std::vector<std::unique_ptr<RemovableFilter>> filters;
  int roundsCalled = 0;
  device.start(mixer);
  for (int round = 0; round < 50; ++round) {
    auto& filter = *filters.emplace_back(std::make_unique<RemovableFilter>());
    filter.callsAfterRemoval = &callsAfterRemoval;
    MixFilter* f = &filter;
    mixer.setFilters(std::span<MixFilter* const>(&f, 1));
    // Give the device thread a chance to call it, so removal races a running block.
    for (int spin = 0; spin < 100000 && !filter.installed.load(std::memory_order_acquire); ++spin)
      std::this_thread::yield();
    mixer.setFilters({});
    filter.removed.store(true, std::memory_order_release);
    roundsCalled += filter.installed.load() ? 1 : 0;
  }
  // The device goes on mixing after the last removal; no removed filter may hear it.
  for (int spin = 0; spin < 1000; ++spin)
    std::this_thread::yield();
  device.stop();
  EXPECT_EQ(callsAfterRemoval.load(), 0u);
  EXPECT_GT(roundsCalled, 0) << "the device never called a filter: the test showed nothing";
}

} // namespace
} // namespace kalimba
