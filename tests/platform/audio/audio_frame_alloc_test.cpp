/*
 * Plays, fades and stops eight voices sharing one clip, frame after frame, and requires that the
 * allocation count stands still once the first frames have passed. A filter beside the listener
 * sums the mix, to show that sound was really rendered.
 */
#include <gtest/gtest.h>

#include "platform/audio.h"
#include "tests/support/allocation_count.h"
#include "tests/support/world_fixture.h"

namespace kalimba {
namespace {

class Sum : public Component, public MixFilter {
public:
  void filterOnAudioThread(std::span<float> samples, int, int) override {
    for (float s : samples)
      total += s;
  }
  double total = 0;
};

class AudioFrameAlloc : public testing::WorldFixture {};

TEST_F(AudioFrameAlloc, PlayingStoppingAndMixingAllocateNothingInSteadyState) {
  SceneObject& ears = world().createObject("ears");
  ears.addComponent<Listener>();
  Sum& sum = ears.addComponent<Sum>();
  TineNote note;
  note.note = "C5";
  auto clip = TineSynth::MakeClip(note);
  std::vector<Voice*> voices;
  for (int i = 0; i < 8; ++i) {
    Voice& v = world().createObject("tine").addComponent<Voice>();
    v.setClip(clip);
    v.setSpatialBlend(0.5f);
    voices.push_back(&v);
  }
  auto frame = [&](int n) {
    Voice& v = *voices[static_cast<size_t>(n) % voices.size()];
    v.Play();
    // The struck voice restarts at 0 and the loop below lifts it to 0.1 in the same frame.
    v.setVolume(0.0f);
    for (Voice* other : voices)
      other->setVolume(other->volume() + 0.1f);
    // Stops the voice half a round away: frame 3 plays voice 3 and stops voice 7.
    if (n % 3 == 0)
      voices[static_cast<size_t>(n + 4) % voices.size()]->Stop();
    step();
  };
  // Warm-up, so that first-use allocations fall before the count is taken.
  for (int n = 0; n < 20; ++n)
    frame(n);
  const long before = testing::allocationCount();
  for (int n = 20; n < 200; ++n)
    frame(n);
  EXPECT_EQ(testing::allocationCount() - before, 0);
  EXPECT_NE(sum.total, 0.0);
}

} // namespace
} // namespace kalimba
