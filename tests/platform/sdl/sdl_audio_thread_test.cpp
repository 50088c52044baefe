// The sound card through SDL's dummy driver: a real audio thread with the mixer in its callback,
// while the main thread goes on sending the mixer its frame changes.
#include "platform/sdl/sdl_audio.h"

#include <chrono>
#include <cstdlib>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "platform/audio/clip.h"
#include "platform/audio/mixer.h"
#include "platform/audio/voice_control.h"

namespace kalimba {
namespace {

TEST(SdlAudioDeviceThreadTest, MixesInTheCallbackUntilStopped) {
  ::setenv("SDL_AUDIODRIVER", "dummy", 1);
  Mixer mixer;
  SdlAudioDevice device;
  EXPECT_EQ(device.driverName(), "dummy");
  EXPECT_EQ(device.sampleRate(), Mixer::kSampleRate);
  EXPECT_LE(device.bufferFrames(), 256);

  device.start(mixer);
  // Waits on the device's own pace, with a bound far above it so a slow machine still passes.
  const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (mixer.framesRendered() < 8 * 256 && std::chrono::steady_clock::now() < giveUp) {
    mixer.setListener({0, 0, 0}, {1, 0, 0});
    mixer.flush();
    std::this_thread::yield();
  }
  device.stop();
  EXPECT_GE(mixer.framesRendered(), 8u * 256u);
  const std::uint64_t stopped = mixer.framesRendered();
  mixer.flush();
  EXPECT_EQ(mixer.framesRendered(), stopped) << "no callback reaches the mixer after stop";
}

// Each callback leaves a record; the first whose count of begun plays reaches a play is the one
// that mixed its first samples, and no record comes from a callback after stop.
TEST(SdlAudioDeviceThreadTest, CallbackRecordsNameTheBlockThatBeginsAPlay) {
  ::setenv("SDL_AUDIODRIVER", "dummy", 1);
  Mixer mixer;
  VoiceControl& voice = mixer.createVoice();
  voice.setClip(Clip::Create("hum", 1, 48000, std::vector<float>(48000, 0.5f)));
  SdlAudioDevice device;
  device.recordCallbacks(64);
  device.start(mixer);
  std::vector<SdlAudioDevice::CallbackRecord> records;
  const auto drain = [&] {
    SdlAudioDevice::CallbackRecord r;
    while (device.takeRecord(r))
      records.push_back(r);
  };
  const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  const auto waitFor = [&](std::uint64_t plays) {
    while ((records.empty() || records.back().playsStarted < plays) &&
           std::chrono::steady_clock::now() < giveUp) {
      mixer.flush();
      drain();
      std::this_thread::yield();
    }
  };
  waitFor(0);
  ASSERT_FALSE(records.empty());
  voice.play();
  EXPECT_EQ(mixer.playsStaged(), 1u);
  mixer.flush();
  waitFor(1);
  device.stop();
  drain();
  const std::size_t stopped = records.size();
  ASSERT_FALSE(records.empty());
  EXPECT_EQ(records.back().playsStarted, 1u);
  for (std::size_t i = 0; i < records.size(); ++i) {
    EXPECT_LE(records[i].begin, records[i].end);
    if (i > 0) {
      EXPECT_LE(records[i - 1].end, records[i].begin);
    }
  }
  drain();
  EXPECT_EQ(records.size(), stopped);
  EXPECT_EQ(device.recordsDropped(), 0u);
}

TEST(SdlAudioDeviceThreadTest, NoDriverIsOneLine) {
  ::setenv("SDL_AUDIODRIVER", "no-such-driver", 1);
  try {
    SdlAudioDevice device;
    FAIL() << "opened";
  } catch (const AudioDeviceError& e) {
    const std::string message = e.what();
    EXPECT_NE(message.find("no audio"), std::string::npos) << message;
    EXPECT_EQ(message.find('\n'), std::string::npos);
  }
  ::setenv("SDL_AUDIODRIVER", "dummy", 1);
}

} // namespace
} // namespace kalimba
