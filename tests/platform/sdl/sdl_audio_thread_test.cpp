// The sound card through SDL's dummy driver: a real audio thread with the mixer in its callback,
// while the main thread goes on sending the mixer its frame changes.
#include "platform/sdl/sdl_audio.h"

#include <chrono>
#include <cstdlib>
#include <thread>

#include <gtest/gtest.h>

#include "platform/audio/mixer.h"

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
