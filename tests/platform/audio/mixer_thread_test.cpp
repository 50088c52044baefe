#include <gtest/gtest.h>

#include <atomic>
#include <vector>

#include "platform/audio/mixer.h"
#include "platform/audio/null_device.h"

namespace kalimba {
namespace {

struct CountingFilter {
  std::atomic<uint64_t> frames{0};
  static void Process(void* self, std::span<float> samples, int channels, int) {
    static_cast<CountingFilter*>(self)->frames.fetch_add(samples.size() / channels,
                                                         std::memory_order_relaxed);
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
      MixFilter f{&CountingFilter::Process, &counter};
      mixer.setFilters(frame % 100 == 0 ? std::span<const MixFilter>(&f, 1)
                                        : std::span<const MixFilter>());
    }
    mixer.flush();
  }
  device.stop();
  EXPECT_GT(device.blocksRendered(), 0u);
  mixer.flush();
  EXPECT_LE(counter.frames.load(), mixer.framesRendered());
}

// A filter that is being freed: the mixer promises it is no longer called once setFilters returns.
TEST(MixerThreads, RemovedFiltersAreNotCalledAfterSetFiltersReturns) {
  Mixer mixer;
  NullDevice device(64, /*paced=*/false);
  device.start(mixer);
  for (int round = 0; round < 200; ++round) {
    auto filter = std::make_unique<CountingFilter>();
    MixFilter f{&CountingFilter::Process, filter.get()};
    mixer.setFilters(std::span<const MixFilter>(&f, 1));
    mixer.setFilters({});
    filter.reset();
  }
  device.stop();
}

} // namespace
} // namespace kalimba
