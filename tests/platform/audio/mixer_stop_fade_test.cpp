#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <numbers>
#include <vector>

#include "platform/audio/mixer.h"
#include "platform/audio/offline_device.h"

namespace kalimba {
namespace {

// A 440 Hz tone at half scale that swells in over 10 ms, so a restart's new note adds no step
// of its own while the old one fades.
std::shared_ptr<const Clip> Tone() {
  const int rate = 48000, swell = 480;
  std::vector<float> s(2 * 48000);
  for (size_t i = 0; i < s.size(); ++i) {
    double t = static_cast<double>(i);
    double in = i < swell ? 0.5 - 0.5 * std::cos(std::numbers::pi * t / swell) : 1.0;
    s[i] = static_cast<float>(0.5 * in * std::sin(2.0 * std::numbers::pi * 440.0 * t / rate));
  }
  return Clip::Create("tone", 1, rate, std::move(s));
}

// Blocks of 128 frames, as a device thread pulls them.
struct Rig {
  static constexpr int kBlock = 128;
  Mixer mixer;
  OfflineDevice device{true};
  Rig() { device.start(mixer); }
  ~Rig() { device.stop(); }
  void blocks(int count) {
    for (int i = 0; i < count; ++i) {
      mixer.flush();
      device.renderFrames(kBlock);
    }
  }
  size_t frames() const { return device.output().size() / 2; }
  float left(size_t frame) const { return device.output()[2 * frame]; }
  // Largest change between neighbouring frames of the left channel over [from, to).
  float largestStep(size_t from, size_t to) const {
    float step = 0.0f;
    for (size_t i = std::max<size_t>(from, 1); i < to; ++i)
      step = std::max(step, std::fabs(left(i) - left(i - 1)));
    return step;
  }
};

struct StopPath {
  const char* what;
  std::function<void(Rig&, VoiceControl&)> letGo;
  bool silentAfter; // nothing of the voice is left once the fade is over
};

const StopPath kStopPaths[] = {
    {"stop", [](Rig&, VoiceControl& v) { v.stop(); }, true},
    {"destroy", [](Rig& rig, VoiceControl& v) { rig.mixer.destroyVoice(v); }, true},
    {"new clip on a playing voice", [](Rig&, VoiceControl& v) { v.setClip(Tone()); }, true},
    {"restart", [](Rig&, VoiceControl& v) { v.play(); }, false},
    // On a threaded device both flushes can land before the same block.
    {"volume 0 and stop in one block",
     [](Rig& rig, VoiceControl& v) {
       v.setVolume(0.0f);
       rig.mixer.flush();
       v.stop();
     },
     true},
};

TEST(MixerStopFade, EveryWayOfLettingGoOfAnAudibleVoiceRampsItOut) {
  for (const StopPath& path : kStopPaths) {
    Rig rig;
    VoiceControl& voice = rig.mixer.createVoice();
    voice.setClip(Tone());
    voice.play();
    rig.blocks(40);
    const size_t at = rig.frames();
    path.letGo(rig, voice);
    rig.blocks(10);

    const float before = rig.largestStep(at - 480, at);
    const float across = rig.largestStep(at - 1, at + 2 * Mixer::kFadeFrames);
    ASSERT_GT(before, 0.0f) << path.what;
    EXPECT_LE(across, 2.0f * before) << path.what << ": cut dead (step " << across << " against "
                                     << before << " in the 10 ms before)";
    EXPECT_NE(rig.left(at + Mixer::kFadeFrames / 2), 0.0f) << path.what << ": not heard fading";
    if (path.silentAfter) {
      for (size_t i = at + Mixer::kFadeFrames; i < rig.frames(); ++i)
        ASSERT_EQ(rig.left(i), 0.0f) << path.what << " at frame " << i;
    }
  }
}

// The fade of the old note goes beside the new one: the restart minus a plain stop is the new
// note alone, from the restart's very frame.
TEST(MixerStopFade, ARestartStartsTheNewNoteAtOnce) {
  auto clip = Tone();
  Rig restarted, stopped;
  VoiceControl* voices[2] = {&restarted.mixer.createVoice(), &stopped.mixer.createVoice()};
  for (VoiceControl* v : voices) {
    v->setClip(clip);
    v->play();
  }
  restarted.blocks(40);
  stopped.blocks(40);
  const size_t at = restarted.frames();
  voices[0]->play();
  EXPECT_TRUE(voices[0]->isPlaying());
  voices[1]->stop();
  EXPECT_FALSE(voices[1]->isPlaying()) << "is-playing ends with the stop, not with the fade";
  restarted.blocks(10);
  stopped.blocks(10);
  const float gain = std::sqrt(0.5f) * Mixer::kHeadroom;
  for (size_t k = 0; k < 1000; ++k)
    ASSERT_NEAR(restarted.left(at + k) - stopped.left(at + k), clip->data()[k] * gain, 1e-6f)
        << "frame " << k << " of the new note";
}

} // namespace
} // namespace kalimba
