/*
 * Runs Voice components through whole world frames and checks their state and the exact samples
 * mixed. The fixture installs an OfflineDevice that keeps its output, plus an object with a
 * Listener. A step of 1/60 s at 48000 Hz is 800 frames, and the output is interleaved stereo, so
 * the left sample of frame n is at index 2 * n. Clips made by Ones hold a constant 1, which makes
 * an output sample equal to the gain it was mixed with.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "platform/audio.h"
#include "tests/support/world_fixture.h"

namespace kalimba {
namespace {

// Keeps every block it is handed on the audio thread.
class Tap : public Component, public MixFilter {
public:
  void filterOnAudioThread(std::span<float> samples, int channelCount, int sampleRate) override {
    // Blocks are appended in the order they arrive, so the whole run can be compared sample by
    // sample with the device's output.
    seen.insert(seen.end(), samples.begin(), samples.end());
    channels = channelCount;
    rate = sampleRate;
  }
  std::vector<float> seen;
  int channels = 0, rate = 0;
};

std::shared_ptr<const Clip> Ones(int64_t frames) {
  return Clip::Create("ones", 1, 48000, std::vector<float>(static_cast<size_t>(frames), 1.0f));
}

class VoiceComponent : public testing::WorldFixture {
protected:
  VoiceComponent() : WorldFixture(1.0 / 60.0) {
    auto device = std::make_unique<OfflineDevice>(/*keepOutput=*/true);
    // The raw pointer is taken before ownership moves to the audio system and is good only while
    // that device stays installed.
    offline = device.get();
    AudioSystem::Of(world()).setDevice(std::move(device));
    listenerObject = &world().createObject("listener");
    listenerObject->addComponent<Listener>();
  }
  Voice& makeVoice(const char* name, std::shared_ptr<const Clip> clip) {
    Voice& v = world().createObject(name).addComponent<Voice>();
    v.setClip(std::move(clip));
    return v;
  }
  OfflineDevice* offline = nullptr;
  SceneObject* listenerObject = nullptr;
};

TEST_F(VoiceComponent, PlaysFromPlayUntilMixedToTheEndOfItsClip) {
  Voice& voice = makeVoice("voice", Ones(2000));
  voice.Play();
  EXPECT_TRUE(voice.isPlaying());
  EXPECT_EQ(voice.playPosition(), 0);
  step(); // 800 frames
  EXPECT_TRUE(voice.isPlaying());
  EXPECT_EQ(voice.playPosition(), 800);
  // The rewind comes between steps, so the 800 frames already mixed stay in the output and the
  // clip starts over after them.
  voice.setPlayPosition(0);
  EXPECT_EQ(voice.playPosition(), 0);
  step(2); // 1600 more: 0..1600, still inside
  EXPECT_TRUE(voice.isPlaying());
  EXPECT_EQ(voice.playPosition(), 1600);
  // From 1600 this step asks for 800 frames but the clip has 400 left: the voice ends inside the
  // block and its position returns to 0.
  step(); // past the end
  EXPECT_FALSE(voice.isPlaying());
  EXPECT_EQ(voice.playPosition(), 0);
  // 800 frames, then 2000 from the rewind: 2800 frames of sound, silence after.
  const auto& out = offline->output();
  // Frame 2799 is the last with sound. The square root of 0.5 is the share each side gets of a
  // centred mono voice.
  EXPECT_FLOAT_EQ(out[2 * 2799], std::sqrt(0.5f) * Mixer::kHeadroom);
  EXPECT_EQ(out[2 * 2800], 0.0f);
}

TEST_F(VoiceComponent, OfflineMixHoldsExactlyTheFramesOfTheElapsedSteps) {
  // 1/60 has no exact binary value, so rounding could gain or lose a frame along the way; checking
  // after every step shows the first one where that happens.
  for (std::uint64_t n = 1; n <= 600; ++n) {
    step();
    ASSERT_EQ(offline->framesRendered(), static_cast<int64_t>(n * 800)) << n;
  }
}

// A device of another kind plugs in through the callback interface alone: one locked to a video
// frame rate mixes a whole video frame of samples per frame, whatever the step.
class FrameLockedDevice final : public AudioDevice {
public:
  // The log belongs to the test and must outlive the device, since it is read after the device has
  // been replaced.
  explicit FrameLockedDevice(std::vector<std::string>& calls) : calls_(calls) {}
  void start(AudioCallback& callback) override {
    // The callback learns the rate and the block size before it is stored, so no block can be
    // asked of it earlier. 1600 frames at 48000 Hz last 1/30 s.
    callback.aboutToStart(48000, 1600);
    calls_.push_back("aboutToStart");
    callback_ = &callback;
  }
  void stop() override {
    // Clearing the pointer afterwards means a second stop() would not tell the callback again.
    if (callback_)
      callback_->stopped();
    calls_.push_back("stopped");
    callback_ = nullptr;
  }
  int sampleRate() const override { return 48000; }
  bool threaded() const override { return false; }
  void advance(double step) override {
    steps.push_back(step);
    // The block has 1600 stereo frames however long the step is, and starts as silence in case no
    // callback is set.
    std::vector<float> block(2 * 1600);
    if (callback_)
      callback_->renderOnAudioThread(block);
    calls_.push_back("block");
    output.insert(output.end(), block.begin(), block.end());
  }
  std::vector<double> steps;
  std::vector<float> output;

private:
  std::vector<std::string>& calls_;
  AudioCallback* callback_ = nullptr;
};

TEST_F(VoiceComponent, AnyDeviceIsAdvancedOnceAFrameAfterTheFramesChangesReachTheMixer) {
  std::vector<std::string> calls;
  auto device = std::make_unique<FrameLockedDevice>(calls);
  FrameLockedDevice& locked = *device;
  // This replaces the fixture's device, so offline must not be used in the rest of this test.
  AudioSystem::Of(world()).setDevice(std::move(device));
  Voice& voice = makeVoice("voice", Ones(48000));
  step();
  voice.Play();
  step(2);
  const double frame = static_cast<float>(1.0 / 60); // the step components read is a float
  ASSERT_EQ(locked.steps, (std::vector<double>{frame, frame, frame}));
  ASSERT_EQ(locked.output.size(), 3u * 2 * 1600);
  // The last sample of the first block is compared with the first sample of the second: Play()
  // came between those two steps, so the sound must begin exactly at that border.
  EXPECT_EQ(locked.output[2 * 1600 - 1], 0.0f) << "nothing played in the first frame";
  EXPECT_FLOAT_EQ(locked.output[2 * 1600], std::sqrt(0.5f) * Mixer::kHeadroom)
      << "a voice played in a frame sounds from that frame's block";
  // Two blocks of 1600 frames were mixed since Play(); the position follows the frames mixed, not
  // the 800 that one step of time would give.
  EXPECT_EQ(voice.playPosition(), 3200);
  // Installing another device makes the audio system stop this one, which adds the final "stopped"
  // to the log.
  AudioSystem::Of(world()).setDevice(std::make_unique<OfflineDevice>());
  EXPECT_EQ(calls,
            (std::vector<std::string>{"aboutToStart", "block", "block", "block", "stopped"}));
}

TEST_F(VoiceComponent, FiltersOnTheListenersObjectReceiveExactlyTheFramesMixed) {
  Tap& tap = listenerObject->addComponent<Tap>();
  Tap& disabled = listenerObject->addComponent<Tap>();
  disabled.setEnabled(false);
  Tap& elsewhere = world().createObject("elsewhere").addComponent<Tap>();
  Voice& voice = makeVoice("voice", Ones(1000));
  voice.setVolume(0.5f);
  voice.Play();
  step(3);
  EXPECT_EQ(tap.channels, 2);
  EXPECT_EQ(tap.rate, AudioSystem::Of(world()).sampleRate());
  ASSERT_EQ(tap.seen.size(), 2u * 2400);
  // Exact equality shows that the filter gets the final mix, with headroom already applied.
  EXPECT_EQ(tap.seen, offline->output());
  // Frame 999 is the last of the 1000-frame clip, here at half volume.
  EXPECT_FLOAT_EQ(tap.seen[2 * 999], 0.5f * std::sqrt(0.5f) * Mixer::kHeadroom);
  EXPECT_TRUE(disabled.seen.empty());
  EXPECT_TRUE(elsewhere.seen.empty());
}

TEST_F(VoiceComponent, SpatialVoicesAreHeardRelativeToTheListener) {
  listenerObject->transform().setPosition({10, 0, 0});
  Voice& ahead = makeVoice("ahead", Ones(48000));
  ahead.transform().setPosition({10, 0, 4});
  ahead.setSpatialBlend(1.0f);
  ahead.Play();
  step();
  // The voice is 4 units straight ahead, so the distance gain is 1/4 and both sides are equally
  // loud.
  EXPECT_NEAR(offline->output()[2 * 100], 0.25f * std::sqrt(0.5f) * Mixer::kHeadroom, 1e-6f);
  EXPECT_NEAR(offline->output()[2 * 100 + 1], 0.25f * std::sqrt(0.5f) * Mixer::kHeadroom, 1e-6f);

  // Moving the voice is picked up in the next frame; custom rolloff follows its curve.
  ahead.setRolloffMode(RolloffMode::Custom);
  ahead.setMaxDistance(8.0f);
  // The curve runs over distance divided by the maximum distance, from 1 at the listener to 0.2 at
  // 8 units.
  ahead.setCustomRolloffCurve(Curve::Linear(0.0f, 1.0f, 1.0f, 0.2f));
  ahead.transform().setPosition({10, 0, 6});
  step(2);
  // At 6 of 8 units the curve is read at 0.75: 1 - 0.8 * 0.75 = 0.4. Frame 2000 lies in the third
  // step, well after the change of gain.
  float gain = 1.0f + (0.2f - 1.0f) * 0.75f;
  EXPECT_NEAR(offline->output()[2 * 2000], gain * std::sqrt(0.5f) * Mixer::kHeadroom, 1e-5f);
}

TEST_F(VoiceComponent, SettingsReadBackAsSet) {
  Voice& v = makeVoice("voice", Ones(10));
  // Volume is limited to 1, so 2 reads back as 1, while 0.3 is kept as given.
  v.setVolume(2.0f);
  EXPECT_EQ(v.volume(), 1.0f);
  v.setVolume(0.3f);
  EXPECT_EQ(v.volume(), 0.3f);
  v.setPitch(1.5f);
  v.setPan(-0.25f);
  v.setSpatialBlend(0.75f);
  v.setReverbZoneMix(0.5f);
  v.setDopplerLevel(2.0f);
  v.setSpread(90.0f);
  v.setRolloffMode(RolloffMode::Linear);
  v.setMinDistance(2.0f);
  v.setMaxDistance(30.0f);
  v.setVelocityUpdateMode(VelocityUpdateMode::Dynamic);
  v.setOutputGroup("tines");
  v.setBypassEffects(true);
  v.setBypassListenerEffects(true);
  v.setBypassReverbZones(true);
  v.setPriority(12);
  v.setLoop(true);
  v.setMute(true);
  v.setPlayOnStart(false);
  v.setSpreadCurve(Curve::Constant(0.5f));
  EXPECT_EQ(v.pitch(), 1.5f);
  EXPECT_EQ(v.pan(), -0.25f);
  EXPECT_EQ(v.spatialBlend(), 0.75f);
  EXPECT_EQ(v.reverbZoneMix(), 0.5f);
  EXPECT_EQ(v.dopplerLevel(), 2.0f);
  EXPECT_EQ(v.spread(), 90.0f);
  EXPECT_EQ(v.rolloffMode(), RolloffMode::Linear);
  EXPECT_EQ(v.minDistance(), 2.0f);
  EXPECT_EQ(v.maxDistance(), 30.0f);
  EXPECT_EQ(v.velocityUpdateMode(), VelocityUpdateMode::Dynamic);
  EXPECT_EQ(v.outputGroup(), "tines");
  EXPECT_TRUE(v.bypassEffects() && v.bypassListenerEffects() && v.bypassReverbZones());
  EXPECT_EQ(v.priority(), 12);
  EXPECT_TRUE(v.loop() && v.mute());
  EXPECT_FALSE(v.playOnStart());
  EXPECT_EQ(v.spreadCurve(), Curve::Constant(0.5f));
}

TEST_F(VoiceComponent, PlayOnStartAndDisabling) {
  SceneObject& o = world().createObject("voice");
  // The object is inactive while the voice is added, so the clip is in place before the voice is
  // first enabled and play-on-start has something to play.
  o.setActive(false);
  Voice& v = o.addComponent<Voice>();
  v.setClip(Ones(48000));
  o.setActive(true);
  EXPECT_TRUE(v.isPlaying()) << "play-on-start plays when the voice is enabled";
  step();
  v.setEnabled(false);
  EXPECT_FALSE(v.isPlaying());
  // With play-on-start off, enabling the voice again must not resume the note that disabling it
  // stopped.
  v.setPlayOnStart(false);
  v.setEnabled(true);
  EXPECT_FALSE(v.isPlaying());
}

TEST_F(VoiceComponent, OutputFormatAndRateRequests) {
  AudioSystem& audio = AudioSystem::Of(world());
  EXPECT_EQ(audio.sampleRate(), 48000);
  EXPECT_EQ(audio.speakerMode(), SpeakerMode::Stereo);
  EXPECT_EQ(static_cast<int>(audio.speakerMode()), 2);
  // Asking for the rate already in use succeeds; asking for another is refused and leaves the rate
  // as it was.
  EXPECT_TRUE(audio.requestSampleRate(48000));
  EXPECT_FALSE(audio.requestSampleRate(44100));
  EXPECT_EQ(audio.sampleRate(), 48000);
}

TEST_F(VoiceComponent, NoteClipsComeFromTheSynthesiser) {
  TineNote note;
  note.note = "A4";
  auto clip = TineSynth::MakeClip(note);
  EXPECT_EQ(clip->name(), "A4");
  Voice& v = makeVoice("tine", clip);
  v.Play();
  // One step mixes only 1/60 s, far less than the note rings, so the voice must still be playing.
  step();
  EXPECT_TRUE(v.isPlaying());
}

} // namespace
} // namespace kalimba
