#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "platform/audio/mixer.h"
#include "platform/audio/offline_device.h"
#include "platform/audio/tine_synth.h"
#include "tests/support/signal_analysis.h"

namespace kalimba {
namespace {

// One C4 struck and mixed for `frames`, with the master bus as given.
std::vector<float> Strike(float volume, float room, int64_t frames = 48000) {
  Mixer mixer;
  mixer.setMasterVolume(volume);
  mixer.setRoom(room);
  OfflineDevice device(true);
  device.start(mixer);
  auto clip = TineSynth::MakeClip({"C4", 1.0f, 0.3f});
  VoiceControl& voice = mixer.createVoice();
  voice.setClip(clip);
  voice.play();
  mixer.flush();
  for (int64_t done = 0; done < frames; done += 800)
    device.renderFrames(800);
  device.stop();
  return device.output();
}

double LevelOf(const std::vector<float>& out, double from, double to) {
  auto a = static_cast<std::ptrdiff_t>(from * 48000) * 2,
       b = static_cast<std::ptrdiff_t>(to * 48000) * 2;
  return testing::LevelDbfs(std::vector<float>(out.begin() + a, out.begin() + b));
}

TEST(MixerMasterBus, VolumeScalesTheMixAndTheRoomRingsOnAfterTheNote) {
  const auto plain = Strike(1.0f, 0.0f);
  const auto half = Strike(0.5f, 0.0f);
  // Half the gain, 6 dB down, after the glide of the first block.
  EXPECT_NEAR(LevelOf(half, 0.02, 0.2) - LevelOf(plain, 0.02, 0.2), -6.02, 0.05);
  EXPECT_LT(LevelOf(Strike(0.0f, 0.0f), 0.02, 0.5), -200.0);

  // The note is gone by 0.45 s (a 0.3 s ring); the room still sounds after it and is gone later.
  const auto room = Strike(1.0f, 0.5f, 96000);
  EXPECT_LT(LevelOf(plain, 0.45, 0.5), -90.0);
  EXPECT_GT(LevelOf(room, 0.45, 0.5), -60.0);
  EXPECT_LT(LevelOf(room, 1.8, 2.0), LevelOf(room, 0.45, 0.5) - 40.0);
  // The room runs before the limiter: the bus never reaches full scale.
  float peak = 0;
  for (float s : Strike(4.0f, 1.0f))
    peak = std::max(peak, std::fabs(s));
  EXPECT_LT(peak, 1.0f);
}

} // namespace
} // namespace kalimba
