/*
 * Checks how voices and pooled components are handed out, taken back and faded, and that the
 * instrument's types can be registered twice. Both pools keep the same frame rule: the first
 * request in a frame takes back what has stopped or been deactivated, and later requests in that
 * frame do not look again. Calling step() moves the world to a later frame, so its place between
 * the calls decides which items are free. The fade tests start routines on a voice and follow its
 * volume frame by frame.
 */
#include <gtest/gtest.h>

#include "instrument/audio_controller.h"
#include "instrument/audio_source_pool.h"
#include "instrument/pooler.h"
#include "platform/audio.h"
#include "platform/data/component_types.h"
#include "tests/instrument/instrument_fixture.h"

namespace kalimba {
namespace {

using testing::FlatClip;

class VoicePools : public testing::WorldFixture {
protected:
  VoicePools() { world().createObject("listener").addComponent<Listener>(); }
};

// 750 samples are mixed per 1/64 s frame: a 1000-sample clip ends during the second frame.
TEST_F(VoicePools, FirstPlayReturnsTheTinesOwnVoiceASecondCopiesItsSettings) {
  Voice& own = world().createObject("tine").addComponent<Voice>();
  own.setPitch(1.5f);
  own.setSpatialBlend(0.75f);
  own.setMinDistance(2);
  own.setMaxDistance(40);
  own.setOutputGroup("tines");
  own.setCustomRolloffCurve(Curve::Linear(0, 1, 1, 0.25f));
  own.setVolume(0.9f);
  own.setPriority(7);
  AudioSourcePool pool(own);
  auto clip = FlatClip(48000);
  step();
  EXPECT_EQ(&pool.Play(clip), &own);
  // Play starts the voice silent, whatever volume was set before, so the sound is heard only once
  // something raises the volume.
  EXPECT_EQ(own.volume(), 0);
  EXPECT_TRUE(own.isPlaying());
  Voice& second = pool.Play(clip);
  ASSERT_NE(&second, &own);
  // The second voice is another component on the same object, not a new object.
  EXPECT_EQ(&second.object(), &own.object());
  EXPECT_EQ(second.pitch(), 1.5f);
  EXPECT_EQ(second.spatialBlend(), 0.75f);
  EXPECT_EQ(second.minDistance(), 2);
  EXPECT_EQ(second.maxDistance(), 40);
  EXPECT_EQ(second.outputGroup(), "tines");
  EXPECT_EQ(second.customRolloffCurve().Evaluate(1), 0.25f);
  EXPECT_EQ(second.priority(), 128) << "priority keeps the new voice's default";
  EXPECT_FALSE(second.playOnStart());
}

TEST_F(VoicePools, ReclaimRunsOnceAFrameBeforeTheFirstPlay) {
  Voice& own = world().createObject("tine").addComponent<Voice>();
  AudioSourcePool pool(own);
  auto shortClip = FlatClip(1000);
  auto longClip = FlatClip(48000);
  step();
  pool.Play(shortClip);
  step(2); // ended during a frame with no Play
  ASSERT_FALSE(own.isPlaying());
  EXPECT_EQ(&pool.Play(longClip), &own) << "reused: the reclaim runs first";

  // Two plays in one frame: a voice stopped between them is not reused until a later frame.
  Voice& b = pool.Play(longClip); // own busy: a second voice
  own.Stop();
  // The first Play of this frame already ran the reclaim, so the stopped voice is not noticed and
  // c has to be a third one.
  Voice& c = pool.Play(longClip);
  EXPECT_NE(&c, &own);
  EXPECT_NE(&c, &b);
  step();
  // The new frame's reclaim finds own stopped, while b and c are still inside their 64-frame
  // clips.
  EXPECT_EQ(&pool.Play(longClip), &own);
}

class Marker : public Component {
public:
  int value = 0;
};

class GenericPool : public testing::WorldFixture {
protected:
  static void SetUpTestSuite() {
    // ComponentTypes is reached through static calls and outlives a fixture, so the check keeps
    // the name from being added again when the suite is repeated in one process.
    if (!ComponentTypes::find("PoolMarker"))
      ComponentTypes::add<Marker>("PoolMarker").field("value", &Marker::value);
  }
  GenericPool() {
    root = &world().createObject("root");
    SceneObject& t = world().createObject("marker");
    // With an inactive template the items made in advance are inactive too, which is the state the
    // pool takes as free.
    t.setActive(false);
    templ = &t.addComponent<Marker>();
    templ->value = 7;
  }
  SceneObject* root;
  Marker* templ;
};

TEST_F(GenericPool, MakesItemsInAdvanceAndOnDemand) {
  Pooler<Marker> pool(*templ, 2, root);
  EXPECT_EQ(pool.freeCount(), 2u);
  EXPECT_EQ(root->childCount(), 2u);
  EXPECT_FALSE(root->child(0)->activeSelf());
  EXPECT_EQ(root->child(0)->getComponent<Marker>()->value, 7);

  // With nothing made in advance, Get has to copy the template, and it must not hand out the
  // template itself.
  Pooler<Marker> empty(*templ, 0, root);
  step();
  Marker* made = empty.Get();
  ASSERT_NE(made, nullptr);
  EXPECT_NE(made, templ);
  EXPECT_EQ(made->object().parent(), root);
  EXPECT_EQ(made->value, 7);
  EXPECT_EQ(empty.createdCount(), 1u);
}

TEST_F(GenericPool, DeactivatedItemsReturnAtTheNextFramesFirstGet) {
  Pooler<Marker> pool(*templ, 1, root);
  step();
  Marker* a = pool.Get();
  // The pool takes items back by their inactive state, so the test activates what it takes to keep
  // it in use.
  a->object().setActive(true);
  Marker* b = pool.Get(); // reclaim already ran this frame
  b->object().setActive(true);
  a->object().setActive(false);
  Marker* c = pool.Get();
  EXPECT_NE(c, a) << "not reclaimed twice in one frame";
  c->object().setActive(true);
  step();
  // The first Get after the step reclaims a, the one inactive item, while b and c are still
  // active.
  EXPECT_EQ(pool.Get(), a);
}

TEST_F(GenericPool, FreeTakesEverythingBackEvenAfterThisFramesReclaim) {
  Pooler<Marker> pool(*templ, 2, root);
  step();
  Marker* a = pool.Get();
  Marker* b = pool.Get();
  a->object().setActive(true);
  b->object().setActive(true);
  // Free does not wait for the next frame: it deactivates both items and makes them available in
  // an order that gives a first again.
  pool.Free();
  EXPECT_FALSE(a->object().activeSelf());
  EXPECT_EQ(pool.freeCount(), 2u);
  EXPECT_EQ(pool.inUseCount(), 0u);
  EXPECT_EQ(pool.Get(), a);
  // After Dispose the pool counts no items, but the two objects stay under root.
  pool.Dispose();
  EXPECT_EQ(pool.createdCount(), 0u);
  EXPECT_EQ(root->childCount(), 2u) << "items outlive the pool";
}

class Fades : public testing::WorldFixture {
protected:
  Fades() : WorldFixture(1.0 / 64.0) {
    world().createObject("listener").addComponent<Listener>();
    voice = &world().createObject("voice").addComponent<Voice>();
    // At 750 samples a frame this clip lasts 256 frames, far longer than the tests run, so a voice
    // that stops was stopped by its routine and not by the clip's end.
    voice->setClip(FlatClip(48000 * 4));
  }
  Voice* voice;
};

TEST_F(Fades, FadeInRestartsFromZeroAndRisesLinearly) {
  voice->setVolume(1);
  step();
  voice->startRoutine(AudioController::FadeIn(voice, 0.25f)); // 16 frames of 1/64 s
  EXPECT_TRUE(voice->isPlaying());
  // The routine runs up to its first wait inside startRoutine: the volume has dropped from 1 to 0
  // and risen by one sixteenth before any step.
  EXPECT_NEAR(voice->volume(), 1.0f / 16, 1e-6);
  step(7);
  EXPECT_NEAR(voice->volume(), 8.0f / 16, 1e-5);
  // Twenty frames are more than the eight that remain, so the volume must also end at exactly 1
  // and stay there.
  step(20);
  EXPECT_EQ(voice->volume(), 1);
}

TEST_F(Fades, FadeOutLowersFromTheStartVolumeThenStops) {
  voice->Play();
  voice->setVolume(0.5f);
  step();
  voice->startRoutine(AudioController::FadeOut(voice, 0.25f));
  // The drop scales with the start volume: 0.5 / 16 a frame, so 0.25 is left after eight frames.
  EXPECT_NEAR(voice->volume(), 0.5f - 0.5f / 16, 1e-6);
  step(7);
  EXPECT_NEAR(voice->volume(), 0.25f, 1e-5);
  EXPECT_TRUE(voice->isPlaying());
  step(20);
  EXPECT_EQ(voice->volume(), 0);
  EXPECT_FALSE(voice->isPlaying());
}

TEST_F(Fades, FadeOutOfASilentVoiceStopsItAtOnce) {
  voice->Play();
  voice->setVolume(0);
  step();
  voice->startRoutine(AudioController::FadeOut(voice, 1));
  // No frame is stepped after the start, so the voice must stop at once despite the fade time of
  // 1.
  EXPECT_FALSE(voice->isPlaying());
}

} // namespace
} // namespace kalimba

namespace kalimba {
namespace {

TEST(InstrumentTypes, RegistrationNamesTheComponentsAndMayRunTwice) {
  registerInstrumentTypes();
  registerInstrumentTypes();
  const auto* controller = ComponentTypes::find("NoteController");
  ASSERT_NE(controller, nullptr);
  EXPECT_EQ(controller->type, std::type_index(typeid(NoteController)));
  EXPECT_NE(ComponentTypes::find("NoteBehaviour"), nullptr);
  EXPECT_NE(ComponentTypes::find("NoteProxy"), nullptr);
}

} // namespace
} // namespace kalimba
