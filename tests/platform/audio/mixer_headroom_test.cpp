#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "platform/audio/limiter.h"
#include "platform/audio/mixer.h"
#include "platform/audio/offline_device.h"
#include "platform/audio/tine_synth.h"
#include "tests/support/signal_analysis.h"

namespace kalimba {
namespace {

const char* const kSeventeenTines[] = {"C4", "D4", "E4", "F4", "G4", "A4", "B4", "C5", "D5",
                                       "E5", "F5", "G5", "A5", "B5", "C6", "D6", "E6"};

TineNote MakeNote(const char* name, float brightness = 0.5f) {
  TineNote n;
  n.note = name;
  n.brightness = brightness;
  return n;
}

std::vector<float> Left(const std::vector<float>& interleaved) {
  std::vector<float> left(interleaved.size() / 2);
  for (size_t i = 0; i < left.size(); ++i)
    left[i] = interleaved[2 * i];
  return left;
}

float Peak(const std::vector<float>& samples) {
  float peak = 0.0f;
  for (float s : samples)
    peak = std::max(peak, std::fabs(s));
  return peak;
}

// Every tine of the largest model struck at full strength in the same block: the sum peaks far
// above full scale before the master bus.
TEST(MixerHeadroom, AChordOfEveryTineNeverReachesFullScale) {
  Mixer mixer;
  OfflineDevice device(true);
  device.start(mixer);
  std::vector<std::shared_ptr<const Clip>> clips;
  for (const char* note : kSeventeenTines) {
    clips.push_back(TineSynth::MakeClip(MakeNote(note)));
    VoiceControl& voice = mixer.createVoice();
    voice.setClip(clips.back());
    voice.play();
  }
  mixer.flush();
  for (int block = 0; block < 60; ++block) // a second, in frames of 1/60 s
    device.renderFrames(800);
  device.stop();

  float unlimited = 0.0f;
  for (int64_t i = 0; i < 48000; ++i) {
    float sum = 0.0f;
    for (const auto& clip : clips)
      sum += clip->data()[i];
    unlimited = std::max(unlimited, std::fabs(sum) * std::sqrt(0.5f));
  }
  ASSERT_GT(unlimited, 2.0f) << "the fixture does not overload a bus without headroom";
  EXPECT_LT(Peak(device.output()), 1.0f);
}

// One tine alone keeps its level: the headroom costs less than 3 dB and the limiter leaves it be.
TEST(MixerHeadroom, ASingleTineKeepsItsLevel) {
  for (const char* note : {"C4", "A4", "E6"}) {
    Mixer mixer;
    OfflineDevice device(true);
    device.start(mixer);
    auto clip = TineSynth::MakeClip(MakeNote(note, 1.0f));
    VoiceControl& voice = mixer.createVoice();
    voice.setClip(clip);
    voice.play();
    mixer.flush();
    device.renderFrames(24000);
    device.stop();

    // Without a master bus the left channel is the clip through the centre pan gain.
    std::vector<float> bare(clip->data(), clip->data() + 24000);
    for (float& s : bare)
      s *= std::sqrt(0.5f);
    double change = testing::LevelDbfs(Left(device.output())) - testing::LevelDbfs(bare);
    EXPECT_GT(change, -3.0) << note;
    EXPECT_LT(change, 3.0) << note;
    EXPECT_NEAR(Peak(device.output()), Peak(bare) * Mixer::kHeadroom, 1e-6f)
        << note << ": the limiter bent a single note";
  }
}

TEST(MixerHeadroom, LimiterIsLinearBelowTheKneeBoundedAboveAndRecovers) {
  Limiter::Settings settings;
  Limiter limiter(48000, settings);
  // Quiet: scaled by the headroom alone.
  std::vector<float> quiet(2 * 480, 0.5f);
  limiter.processOnAudioThread(quiet, 2);
  for (float s : quiet)
    ASSERT_FLOAT_EQ(s, 0.5f * settings.headroom);
  // A burst ten times full scale, rising from nothing within one sample: no frame gets through.
  std::vector<float> burst(2 * 4800);
  for (size_t i = 0; i < burst.size(); ++i)
    burst[i] = (i / 2) % 48 < 24 ? 10.0f : -7.0f;
  limiter.processOnAudioThread(burst, 2);
  EXPECT_LT(Peak(burst), settings.ceiling);
  EXPECT_GT(Peak(burst), settings.knee) << "limited, not silenced";
  // Back to the quiet level within the hold and a few release times.
  std::vector<float> after(2 * 48000, 0.5f);
  limiter.processOnAudioThread(after, 2);
  EXPECT_FLOAT_EQ(limiter.lastGain(), settings.headroom);
}

} // namespace
} // namespace kalimba
