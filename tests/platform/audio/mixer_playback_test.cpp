/*
 * Drives a mixer in lockstep on the calling thread and checks playback state, exact frame counts
 * and sample values. Changes made through a voice or the mixer are sent out by a flush, and the
 * offline device then mixes a chosen number of frames and appends them to one interleaved stereo
 * buffer. The expected levels are products of clip value, volume, pan and distance gains and the
 * mixer's headroom. Since a gain change glides over a block, checks on a changed gain read the
 * last frame of that block or a later one.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

#include "platform/audio/mixer.h"
#include "platform/audio/offline_device.h"

namespace kalimba {
namespace {

std::shared_ptr<const Clip> ConstantClip(int64_t frames, float value = 1.0f, int rate = 48000) {
  return Clip::Create("constant", 1, rate, std::vector<float>(static_cast<size_t>(frames), value));
}

// The length is cut to whole frames: 0.1 s at 48000 gives 4800. The wave starts at phase zero, so
// its first sample is 0 and its first upward crossing from below comes one period in.
std::shared_ptr<const Clip> SineClip(double hz, int rate, double seconds) {
  std::vector<float> s(static_cast<size_t>(seconds * rate));
  for (size_t i = 0; i < s.size(); ++i)
    s[i] =
        static_cast<float>(std::sin(2.0 * std::numbers::pi * hz * static_cast<double>(i) / rate));
  return Clip::Create("sine", 1, rate, std::move(s));
}

// The device is declared after the mixer, so it is destroyed first; the destructor stops it while
// both still exist.
struct MixerRig {
  Mixer mixer;
  OfflineDevice device{true};
  MixerRig() { device.start(mixer); }
  ~MixerRig() { device.stop(); }
  // One frame: the main thread's changes go out, then the device mixes.
  void frame(int64_t frames) {
    // Without the flush first, the block would be mixed from the state before the latest voice
    // calls.
    mixer.flush();
    device.renderFrames(frames);
  }
  // Frames are counted from the start of the rig, not of the latest block, and frame n lies at
  // samples 2n and 2n + 1.
  float left(size_t frame) const { return device.output()[2 * frame]; }
  float right(size_t frame) const { return device.output()[2 * frame + 1]; }
};

TEST(MixerPlayback, IsPlayingFromPlayUntilTheClipHasBeenMixedToItsEnd) {
  MixerRig rig;
  VoiceControl& voice = rig.mixer.createVoice();
  voice.setClip(ConstantClip(1000));
  EXPECT_FALSE(voice.isPlaying());
  voice.play();
  EXPECT_TRUE(voice.isPlaying()) << "before the audio thread has seen the command";
  // One frame short of the end and then the last one, so an end reported a frame early or late is
  // caught.
  rig.frame(999);
  EXPECT_TRUE(voice.isPlaying());
  EXPECT_EQ(voice.playPosition(), 999);
  rig.frame(1);
  EXPECT_FALSE(voice.isPlaying());
  EXPECT_EQ(voice.playPosition(), 0);
  // Exactly the clip's frames were mixed.
  EXPECT_FLOAT_EQ(rig.left(999), std::sqrt(0.5f) * Mixer::kHeadroom);
  // Frame 1000 is the first past the clip. The comparison is exact, as nothing may be left of the
  // voice.
  rig.frame(10);
  EXPECT_EQ(rig.left(1000), 0.0f);
  // Played again, it starts over.
  voice.play();
  rig.frame(10);
  EXPECT_TRUE(voice.isPlaying());
  EXPECT_EQ(voice.playPosition(), 10);
}

TEST(MixerPlayback, PlayPositionSetRewindStopAndLoop) {
  MixerRig rig;
  VoiceControl& voice = rig.mixer.createVoice();
  voice.setClip(ConstantClip(48000));
  voice.play();
  rig.frame(4800);
  EXPECT_EQ(voice.playPosition(), 4800);
  voice.setPlayPosition(0);
  EXPECT_EQ(voice.playPosition(), 0) << "a rewind reads back at once";
  rig.frame(100);
  EXPECT_EQ(voice.playPosition(), 100);
  voice.setPlayPosition(47990);
  rig.frame(5);
  EXPECT_EQ(voice.playPosition(), 47995);
  voice.stop();
  EXPECT_FALSE(voice.isPlaying());
  EXPECT_EQ(voice.playPosition(), 0);

  // A position set while stopped is where the next play starts.
  voice.setPlayPosition(1000);
  voice.play();
  EXPECT_EQ(voice.playPosition(), 1000);
  rig.frame(10);
  EXPECT_EQ(voice.playPosition(), 1010);

  voice.setLoop(true);
  voice.setPlayPosition(47990);
  // 10 frames reach the end at 48000 and the other 10 are taken from the start, so the position
  // reads 10.
  rig.frame(20);
  EXPECT_TRUE(voice.isPlaying());
  EXPECT_EQ(voice.playPosition(), 10);
}

TEST(MixerPlayback, VolumeIsClampedAndReadsBackAsSet) {
  MixerRig rig;
  VoiceControl& voice = rig.mixer.createVoice();
  struct Case {
    float set, read;
  } cases[] = {{0.25f, 0.25f}, {1.5f, 1.0f}, {-0.2f, 0.0f}, {1.0f, 1.0f}};
  for (const Case& c : cases) {
    voice.setVolume(c.set);
    EXPECT_EQ(voice.volume(), c.read) << c.set;
  }
  voice.setClip(ConstantClip(100));
  voice.setVolume(0.5f);
  voice.play();
  rig.frame(10);
  // Frame 5 lies in the voice's first block and already has the full gain: a new voice does not
  // glide up from silence.
  EXPECT_FLOAT_EQ(rig.left(5), 0.5f * std::sqrt(0.5f) * Mixer::kHeadroom);
  voice.setMute(true);
  rig.frame(10);
  // Frames 10 to 19 are the block that glides down to mute, so only its last frame is near zero;
  // from frame 20 on the output is exactly zero.
  EXPECT_NEAR(rig.left(19), 0.0f, 1e-6f) << "muted by the end of the next block";
  rig.frame(10);
  EXPECT_EQ(rig.left(20), 0.0f);
}

// Frequency from the zero crossings between the first and the last upward one.
double MeasuredFrequency(const std::vector<float>& interleaved, int rate) {
  double first = -1, last = -1;
  int crossings = 0;
  // Only the left channel is read. At least two upward crossings are needed, or the final division
  // has no time span.
  for (size_t i = 1; i < interleaved.size() / 2; ++i) {
    float a = interleaved[2 * (i - 1)], b = interleaved[2 * i];
    if (a < 0.0f && b >= 0.0f) {
      // The crossing is placed between the two samples on a straight line: a = -1 and b = 3 give
      // 1/4 of a frame after i - 1. This gives the precision that the narrow tolerances rely on.
      double t = static_cast<double>(i - 1) + a / (a - b);
      // The first crossing only opens the span, so the count is of whole periods between first and
      // last.
      if (first < 0)
        first = t;
      else
        ++crossings;
      last = t;
    }
  }
  return crossings * rate / (last - first);
}

TEST(MixerPlayback, ClipsAtOtherRatesKeepTheirPitchAndLength) {
  struct Case {
    int rate;
    double hz;
  } cases[] = {{44100, 441.0}, {22050, 300.0}, {96000, 1000.0}, {48000, 440.0}};
  for (const Case& c : cases) {
    MixerRig rig;
    VoiceControl& voice = rig.mixer.createVoice();
    voice.setClip(SineClip(c.hz, c.rate, 1.0));
    voice.play();
    // A one-second clip fills 48000 output frames whatever its own rate; 47990 stops just short of
    // that and the next 20 pass it.
    rig.frame(47990);
    EXPECT_TRUE(voice.isPlaying()) << c.rate;
    EXPECT_NEAR(MeasuredFrequency(rig.device.output(), 48000), c.hz, c.hz * 1e-4) << c.rate;
    rig.frame(20);
    EXPECT_FALSE(voice.isPlaying()) << "one second of clip lasts one second: " << c.rate;
  }
}

TEST(MixerPlayback, PitchScalesTheRate) {
  MixerRig rig;
  VoiceControl& voice = rig.mixer.createVoice();
  voice.setClip(SineClip(440.0, 44100, 2.0));
  voice.setPitch(0.5f);
  voice.play();
  rig.frame(48000);
  EXPECT_NEAR(MeasuredFrequency(rig.device.output(), 48000), 220.0, 0.05);
  // The position counts the clip's own frames, not the device's: one second at 44100 and half
  // pitch is 22050.
  EXPECT_NEAR(static_cast<double>(voice.playPosition()), 22050.0, 1.0);
}

TEST(MixerPlayback, ConstantPowerPan) {
  // At half scale, below the limiter's knee, the master bus only scales by its headroom.
  const float level = 0.5f * Mixer::kHeadroom;
  struct Case {
    float pan, left, right;
  } cases[] = {{-1.0f, 1.0f, 0.0f},
               {0.0f, std::sqrt(0.5f), std::sqrt(0.5f)},
               {1.0f, 0.0f, 1.0f},
               {0.5f, std::cos(3.0f * std::numbers::pi_v<float> / 8.0f),
                std::sin(3.0f * std::numbers::pi_v<float> / 8.0f)},
               {-2.0f, 1.0f, 0.0f}};
  for (const Case& c : cases) {
    MixerRig rig;
    VoiceControl& voice = rig.mixer.createVoice();
    voice.setClip(ConstantClip(1000, 0.5f));
    voice.setPan(c.pan);
    voice.play();
    rig.frame(64);
    EXPECT_NEAR(rig.left(10), c.left * level, 1e-6f) << c.pan;
    EXPECT_NEAR(rig.right(10), c.right * level, 1e-6f) << c.pan;
    // The squares of the two gains add up to one at each pan, for example 0.383² + 0.924² at 0.5.
    EXPECT_NEAR(rig.left(10) * rig.left(10) + rig.right(10) * rig.right(10), level * level, 1e-5f);
  }

  // A stereo clip keeps its channels apart; panned, the far side fades.
  MixerRig rig;
  VoiceControl& voice = rig.mixer.createVoice();
  // At centre a stereo clip keeps full gain on both sides, unlike a mono clip, which gets the
  // square root of one half on each.
  voice.setClip(Clip::Create("stereo", 2, 48000, std::vector<float>(2000, 0.5f)));
  voice.play();
  rig.frame(64);
  EXPECT_FLOAT_EQ(rig.left(10), level);
  EXPECT_FLOAT_EQ(rig.right(10), level);
  voice.setPan(1.0f);
  rig.frame(64);
  // The pan glides during frames 64 to 127; frame 150 lies in this later block, where the gains
  // are steady.
  rig.frame(64);
  EXPECT_NEAR(rig.left(150), 0.0f, 1e-6f);
  EXPECT_FLOAT_EQ(rig.right(150), level);
}

TEST(MixerPlayback, SpatialVoicesFadeWithDistance) {
  struct Case {
    const char* what;
    RolloffMode mode;
    float distance, gain;
  } cases[] = {
      {"log inside min", RolloffMode::Logarithmic, 0.5f, 1.0f},
      {"log min/distance", RolloffMode::Logarithmic, 4.0f, 0.25f},
      {"log held beyond max", RolloffMode::Logarithmic, 40.0f, 0.1f},
      {"linear inside min", RolloffMode::Linear, 1.0f, 1.0f},
      {"linear halfway", RolloffMode::Linear, 5.5f, 0.5f},
      {"linear beyond max", RolloffMode::Linear, 12.0f, 0.0f},
      {"custom curve of distance/max", RolloffMode::Custom, 2.5f, 0.75f},
  };
  // With distances 1 and 10, logarithmic gives 1/4 at 4 and stays at 1/10 past 10, linear gives
  // (10 - 5.5) / 9 = 0.5, and the custom curve is handed 2.5 / 10 and returns 0.75.
  for (const Case& c : cases) {
    MixerRig rig;
    VoiceControl& voice = rig.mixer.createVoice();
    voice.setClip(ConstantClip(1000));
    voice.setSpatialBlend(1.0f);
    voice.setRolloffMode(c.mode);
    voice.setMinDistance(1.0f);
    voice.setMaxDistance(10.0f);
    voice.setCustomRolloffCurve([](float t) { return 1.0f - t; });
    // Straight ahead of a listener that is not at the origin: no pull to either side.
    rig.mixer.setListener({3, 1, 2}, {1, 0, 0});
    voice.setPosition({3, 1, 2 + c.distance});
    voice.play();
    rig.frame(64);
    EXPECT_NEAR(rig.left(10), c.gain * std::sqrt(0.5f) * Mixer::kHeadroom, 1e-6f) << c.what;
    EXPECT_NEAR(rig.right(10), c.gain * std::sqrt(0.5f) * Mixer::kHeadroom, 1e-6f) << c.what;
  }

  // A fully spatial voice to the listener's right is heard on the right; half blended, between.
  // Half scale keeps the mix below the limiter's knee.
  const float level = 0.5f * Mixer::kHeadroom;
  MixerRig rig;
  VoiceControl& voice = rig.mixer.createVoice();
  voice.setClip(ConstantClip(1000, 0.5f));
  voice.setSpatialBlend(1.0f);
  voice.setPosition({0.5f, 0, 0});
  voice.play();
  rig.frame(64);
  EXPECT_NEAR(rig.left(10), 0.0f, 1e-6f);
  EXPECT_NEAR(rig.right(10), level, 1e-6f);
  voice.setSpatialBlend(0.5f);
  voice.setPosition({4.0f, 0, 0});
  rig.frame(64);
  rig.frame(64);
  StereoGains half = MonoPanGains(0.5f);
  // Half the blend takes half of the distance loss: 1/4 at distance 4 becomes 0.625. The pan is
  // likewise half way to the right.
  float gain = 1.0f + (0.25f - 1.0f) * 0.5f;
  EXPECT_NEAR(rig.left(150), half.left * gain * level, 1e-6f);
  EXPECT_NEAR(rig.right(150), half.right * gain * level, 1e-6f);
}

struct FrameCounter final : MixFilter {
  std::vector<float> seen;
  int channels = 0, rate = 0;
  void filterOnAudioThread(std::span<float> samples, int channelCount, int sampleRate) override {
    seen.insert(seen.end(), samples.begin(), samples.end());
    channels = channelCount;
    rate = sampleRate;
  }
};

TEST(MixerPlayback, FiltersReceiveExactlyTheFramesMixedAndMayChangeThem) {
  MixerRig rig;
  FrameCounter counter;
  struct Halver final : MixFilter {
    void filterOnAudioThread(std::span<float> samples, int, int) override {
      for (float& s : samples)
        s *= 0.5f;
    }
  } halver;
  // Order matters: the counter runs before the halver, so it records samples at twice the level
  // that reaches the output.
  MixFilter* filters[] = {&counter, &halver};
  rig.mixer.setFilters(filters);
  VoiceControl& voice = rig.mixer.createVoice();
  voice.setClip(SineClip(440, 48000, 0.1));
  voice.play();
  // The blocks add up to 2337 frames, well inside the 4800 of the clip, so the samples compared
  // are tone and not silence.
  rig.frame(1500);
  rig.frame(37);
  rig.device.advance(1.0 / 60.0);
  EXPECT_EQ(counter.channels, 2);
  EXPECT_EQ(counter.rate, 48000);
  ASSERT_EQ(counter.seen.size(), rig.device.output().size());
  EXPECT_EQ(counter.seen.size(), 2u * (1500 + 37 + 800));
  for (size_t i = 0; i < counter.seen.size(); ++i)
    ASSERT_EQ(counter.seen[i] * 0.5f, rig.device.output()[i]) << i;
}

TEST(MixerPlayback, OfflineDeviceHoldsTheExactFrameCountAfterEveryFrame) {
  struct Case {
    int stepsPerSecond;
  } cases[] = {{60}, {64}, {90}, {30}, {144}};
  for (const Case& c : cases) {
    Mixer mixer;
    OfflineDevice device;
    device.start(mixer);
    // The frame loop's step is a float; the count must still come out exact.
    double step = static_cast<float>(1.0 / c.stepsPerSecond);
    for (int64_t n = 1; n <= 3000; ++n) {
      mixer.flush();
      device.advance(step);
      // The integer division rounds down: at 90 steps per second the counts run 533, 1066, 1600,
      // so a step renders 533 or 534 frames. Adding up rounded steps would drift away from this.
      ASSERT_EQ(device.framesRendered(), n * 48000 / c.stepsPerSecond)
          << "frame " << n << " at " << c.stepsPerSecond << " frames per second";
    }
    EXPECT_EQ(mixer.framesRendered(), static_cast<uint64_t>(device.framesRendered()));
  }

  // A new step length counts from where the old one left off.
  Mixer mixer;
  OfflineDevice device;
  device.start(mixer);
  for (int i = 0; i < 7; ++i)
    device.advance(1.0 / 90.0);
  // Seven steps of 533.33 frames come to 3733 whole ones; three steps at 64 per second then add
  // 750 each.
  EXPECT_EQ(device.framesRendered(), 3733);
  for (int i = 0; i < 3; ++i)
    device.advance(1.0 / 64.0);
  EXPECT_EQ(device.framesRendered(), 3733 + 2250);
}

TEST(MixerPlayback, ReleasedVoicesAndClipsAreFreedOnlyAfterTheAudioThreadPassedThem) {
  MixerRig rig;
  std::weak_ptr<const Clip> watch;
  {
    // The local pointer ends with this scope, so afterwards the weak pointer shows only whether
    // the mixer's side still holds the clip.
    auto clip = ConstantClip(10000);
    watch = clip;
    VoiceControl& voice = rig.mixer.createVoice();
    voice.setClip(clip);
    voice.play();
    rig.frame(100);
    voice.setClip(ConstantClip(5));
    voice.play();
    // The reference must not be used after this call.
    rig.mixer.destroyVoice(voice);
  }
  rig.mixer.flush();
  EXPECT_FALSE(watch.expired()) << "the audio thread has not yet seen the change";
  EXPECT_EQ(rig.mixer.pendingReclaims(), 2u);
  // The first clip was audible when it was let go of: it fades out first.
  rig.device.renderFrames(16);
  rig.mixer.flush();
  EXPECT_FALSE(watch.expired()) << "freed while its fade was still reading it";
  // This completes the fade to the frame, and the flush after it is where the main thread lets go
  // of the clip.
  rig.device.renderFrames(Mixer::kFadeFrames - 16);
  rig.mixer.flush();
  EXPECT_TRUE(watch.expired());
  EXPECT_EQ(rig.mixer.pendingReclaims(), 0u);
  // These extra frames make the output reach index 100 + kFadeFrames, the first frame after the
  // fade; frame 110 is still inside it.
  rig.device.renderFrames(16);
  EXPECT_GT(rig.left(110), 0.0f);
  EXPECT_EQ(rig.left(100 + Mixer::kFadeFrames), 0.0f);
}

} // namespace
} // namespace kalimba
