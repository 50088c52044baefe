#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <vector>

#include "platform/audio.h"
#include "tests/support/world_fixture.h"

namespace kalimba {
namespace {

// A device that says it has a thread of its own but mixes only when the test asks, so a block can
// be pulled at a chosen point of a frame, as a real audio thread may pull one.
class EarlySendDevice : public AudioDevice {
public:
  void start(AudioCallback& callback) override { callback_ = &callback; }
  void stop() override { callback_ = nullptr; }
  int sampleRate() const override { return Mixer::kSampleRate; }
  bool threaded() const override { return true; }
  std::vector<float> block(int frames = 256) {
    std::vector<float> out(static_cast<size_t>(frames) * Mixer::kChannels);
    if (callback_)
      callback_->renderOnAudioThread(out);
    return out;
  }

private:
  AudioCallback* callback_ = nullptr;
};

float EarlySendPeak(const std::vector<float>& samples) {
  float peak = 0.0f;
  for (float s : samples)
    peak = std::max(peak, std::fabs(s));
  return peak;
}

class VoiceEarlySend : public testing::WorldFixture {
protected:
  void SetUp() override {
    auto device = std::make_unique<EarlySendDevice>();
    device_ = device.get();
    AudioSystem::Of(world()).setDevice(std::move(device));
    // Pulls one block while the frame is drawn: after the frame's work, before its Audio phase.
    world().addPhaseHook(FramePhase::Render, [this] {
      if (pullWhileDrawing_)
        drawnBlock_ = device_->block();
    });
    voice_ = &world().createObject("tine").addComponent<Voice>();
    // A steady level, so any block of the note shows the gain it was mixed at.
    voice_->setClip(Clip::Create("hum", 1, 48000, std::vector<float>(48000, 0.5f)));
  }

  EarlySendDevice* device_ = nullptr;
  Voice* voice_ = nullptr;
  bool pullWhileDrawing_ = false;
  std::vector<float> drawnBlock_;
};

// A note started by the frame's work sounds in the block the audio thread pulls while the frame
// is still being drawn, at the volume the frame set after starting it, and the frame's commands
// arrive in the order they were given.
TEST_F(VoiceEarlySend, ANoteStartedInAFrameSoundsInTheNextBlockAtItsVolume) {
  struct Case {
    const char* what;
    std::function<void(Voice&)> frame;
    bool sounds;
  };
  const Case cases[] = {
      {"play, then the volume", [](Voice& v) { v.Play(), v.setVolume(0.4f); }, true},
      {"stop, then play", [](Voice& v) { v.Stop(), v.Play(), v.setVolume(0.4f); }, true},
      {"play, then stop", [](Voice& v) { v.Play(), v.setVolume(0.4f), v.Stop(); }, false},
  };
  // The level of the note at 0.4 once it is steady: a block mixed long after its start.
  voice_->setVolume(0.4f);
  voice_->Play();
  step();
  device_->block();
  const float steady = EarlySendPeak(device_->block());
  ASSERT_GT(steady, 0.0f);
  voice_->Stop();
  step();
  device_->block(); // the stop's fade

  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A previous note at another volume, still playing when the frame begins.
    voice_->setVolume(1.0f);
    voice_->Play();
    step();
    device_->block();
    c.frame(*voice_);
    pullWhileDrawing_ = true;
    step();
    pullWhileDrawing_ = false;
    // The block mixed while drawing holds the old note's fade and the new note from its first
    // frame at its own volume; past the fade, only the new note at 0.4.
    const std::vector<float> after = device_->block();
    if (c.sounds) {
      ASSERT_GT(EarlySendPeak(drawnBlock_), 0.0f);
      EXPECT_NEAR(drawnBlock_.back(), steady, 1e-4f);
      EXPECT_NEAR(EarlySendPeak(after), steady, 1e-4f);
    } else {
      EXPECT_EQ(EarlySendPeak(after), 0.0f);
    }
    voice_->Stop();
    step();
    device_->block();
  }
}

} // namespace
} // namespace kalimba
