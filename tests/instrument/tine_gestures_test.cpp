#include <gtest/gtest.h>

#include <cmath>

#include "tests/instrument/instrument_fixture.h"

namespace kalimba {
namespace {

using Played = std::vector<int>;

class TineGestures : public testing::InstrumentFixture {};

TEST_F(TineGestures, GestureModesStartNotesOnContactOrRelease) {
  struct Case {
    const char* what;
    GestureType mode;
    float fromY, toY, toX; // world units from the tine's centre
    int frames;            // from landing to lifting
    int onContact, onRelease;
  };
  const Case cases[] = {
      {"press: on contact only", GestureType::PRESS, 0, 0, 0, 4, 1, 0},
      {"hybrid: on release only", GestureType::HYBRID, 0, 0, 0, 4, 0, 1},
      {"swipe: quick vertical stroke", GestureType::SWIPE, 1, -1, 0, 6, 0, 1},
      {"swipe: tap without travel", GestureType::SWIPE, 0, 0, 0, 4, 0, 0},
      {"swipe: slow vertical stroke", GestureType::SWIPE, 1, -1, 0, 30, 0, 0},
      {"swipe: travel below the threshold", GestureType::SWIPE, 0.05f, -0.05f, 0, 6, 0, 0},
      {"swipe: mainly horizontal", GestureType::SWIPE, 0.2f, -0.2f, 0.45f, 6, 0, 0},
  };
  for (const Case& c : cases) {
    resetWorld();
    world().state<Screen>() = Screen{800, 600};
    // A touch radius that keeps a horizontal stroke on the tine.
    build({.touchRadius = 0.3f, .gesture = c.mode});
    const Vector3 centre = tines[1]->transform().position();
    stroke(onTine(1, c.fromY), screenOf(centre + Vector3{c.toX, c.toY, 0}), c.frames);
    step();
    EXPECT_EQ(played.size(), static_cast<std::size_t>(c.onContact)) << c.what;
    step(c.frames + 1);
    EXPECT_EQ(played.size(), static_cast<std::size_t>(c.onContact + c.onRelease)) << c.what;
    for (int index : played)
      EXPECT_EQ(index, 1) << c.what;
  }
}

TEST_F(TineGestures, StrengthFollowsThePressPointAndBendsTheTine) {
  build({}, [](NoteController& c, std::vector<NoteBehaviour*>&) { c.m_EulerNote.Pressed = 20; });
  ASSERT_NEAR(tines[1]->Length, 4, 1e-4);
  // Press point 90 units along the touch ray: y = 90 sin(atan(y0 / 90)) for a tine point y0.
  struct Case {
    float y0;
    float strength;
  };
  const Case cases[] = {{0, 0.5f}, {1, 0.25f}, {-1.5f, 0.875f}};
  for (const Case& c : cases) {
    const float y = 90 * std::sin(std::atan(c.y0 / 90));
    const float expected = (2 - y) / 4;
    ASSERT_NEAR(expected, c.strength, 1e-3);
    touch(onTine(1, c.y0));
    step();
    EXPECT_NEAR(tines[1]->strength(), expected, 1e-4) << c.y0;
    // Held in PRESS: the sounding note's volume follows the finger.
    EXPECT_NEAR(tines[1]->Volume(), expected, 1e-4) << c.y0;
  }
  // Lifting plays nothing and leaves the last strength.
  step(3);
  EXPECT_EQ(played, (Played{1}));
  EXPECT_NEAR(tines[1]->strength(), 0.875f, 1e-3);

  // In HYBRID the press bends the tine towards Pressed by strength / PressDelta, and damps.
  controller->SetGestureHybrid();
  touch(onTine(0, 0));
  step();
  EXPECT_NEAR(boneAngle(0), 20 * 0.5f / 2.5f * (1 - 5.0f / 64), 1e-3)
      << "bend, then pulled towards rest by the damping step";
}

TEST_F(TineGestures, PressAtTheTopSoundsSilentlyButStillNotifiesAndVibrates) {
  build({.touchRadius = 0.5f}, [](NoteController& c, std::vector<NoteBehaviour*>&) {
    c.m_EulerNote = EulerNote{1, 3, 0, VibrationType::SINUSIOUD, {}, 1};
  });
  touch(onTine(1, 2.3f)); // above the top, inside the touch square
  step();
  EXPECT_EQ(played, (Played{1}));
  EXPECT_EQ(tines[1]->strength(), 0);
  EXPECT_EQ(tines[1]->Volume(), 0);
  EXPECT_TRUE(tines[1]->activeSource()->isPlaying());
  EXPECT_EQ(boneAngle(1), 0) << "sine vibration scaled by a zero volume";
}

TEST_F(TineGestures, StrikingAgainFadesTheSupersededVoiceByUsedFadeSpeed) {
  build({});
  controller->UsedFadeSpeed = 8; // 1 / 8 of a unit per 1/64 s frame
  tines[1]->PlayNote(true);
  step();
  Voice* first = tines[1]->activeSource();
  EXPECT_FLOAT_EQ(first->volume(), 1);
  tines[1]->PlayNote(false); // strength stays 1
  Voice* second = tines[1]->activeSource();
  ASSERT_NE(first, second);
  EXPECT_EQ(&second->object(), &first->object()) << "new voices join the tine's object";
  for (int frame = 1; frame <= 8; ++frame) {
    step();
    EXPECT_NEAR(first->volume(), std::max(0.0f, 1 - 0.125f * static_cast<float>(frame)), 1e-5);
    EXPECT_TRUE(first->isPlaying());
  }
  step();
  EXPECT_FALSE(first->isPlaying()) << "stopped once it reached 0";
  EXPECT_EQ(first->playPosition(), 0);
  EXPECT_EQ(tines[1]->fadingCount(), 0u);
  EXPECT_FLOAT_EQ(second->volume(), 1);
  EXPECT_EQ(played, (Played{1, 1}));
}

// A superseded voice whose short clip ended before its fade did goes back to the pool; when the
// next note gets it, the fade must not stop that note.
TEST_F(TineGestures, ASupersededVoiceHandedBackForTheNextNoteKeepsSounding) {
  Options o;
  o.clipFrames = 1500; // two frames of audio
  build(o);
  controller->UsedFadeSpeed = 0.5f; // the fade would take two seconds
  tines[1]->PlayNote(true);
  step();
  Voice* first = tines[1]->activeSource();
  tines[1]->PlayNote(true);
  ASSERT_NE(tines[1]->activeSource(), first);
  for (int frame = 0; frame < 10 && first->isPlaying(); ++frame)
    step();
  ASSERT_FALSE(first->isPlaying()) << "its clip ended while it was still fading";
  tines[1]->PlayNote(true);
  ASSERT_EQ(tines[1]->activeSource(), first) << "the pool hands the ended voice out again";
  step();
  EXPECT_TRUE(first->isPlaying());
  EXPECT_GT(first->volume(), 0.0f);
}

TEST_F(TineGestures, RestingFingerDampsInSwipeAndTheNoteComesBack) {
  build({.gesture = GestureType::SWIPE});
  tines[0]->PlayNote(true);
  step();
  ASSERT_FLOAT_EQ(tines[0]->Volume(), 1);
  touch(onTine(0)); // strength 0.5: the middle of the tine
  step();
  const float damped = 1 - 5.0f / 64;
  EXPECT_NEAR(tines[0]->Volume(), damped, 1e-5);
  step(); // lifted without a swipe: back to the envelope
  EXPECT_EQ(played, (Played{0}));
  EXPECT_FLOAT_EQ(tines[0]->Volume(), 0.5f);
}

TEST_F(TineGestures, EnvelopeScalesTheVolumeByPlayPosition) {
  build({.clipFrames = 48000}, [](NoteController& c, std::vector<NoteBehaviour*>&) {
    c.m_VolumeCurve = Curve::Linear(0, 1, 1, 0);
  });
  tines[2]->PlayNote(true);
  for (int frame = 1; frame <= 20; ++frame) {
    step();
    // The tine read the position the earlier frames mixed, 750 samples each; this frame's mix
    // has advanced it once more since.
    const float t = 750.0f * static_cast<float>(frame - 1) / 48000.0f;
    ASSERT_NEAR(tines[2]->NormalizedTime(), t + 750.0f / 48000.0f, 1e-6);
    EXPECT_NEAR(tines[2]->Volume(), 1 - t, 1e-5) << frame;
  }
}

TEST_F(TineGestures, VibrationStyles) {
  // Clip of 64 frames of 750 samples: t advances by 1/64 per frame.
  struct Case {
    const char* what;
    EulerNote note;
    Curve volume;
    int frame; // frames after the note starts
    float expected;
  };
  // Notes swinging between 2 and 10.
  const auto note = [](VibrationType type, Curve curve, float speed) {
    return EulerNote{2, 10, 0, type, std::move(curve), speed};
  };
  const float t10 = 10.0f / 64;
  const Case cases[] = {
      {"sine of the position times volume", note(VibrationType::SINUSIOUD, Curve(), 1),
       Curve::Constant(0.5f), 11, (2 + 8 * std::sin(t10 * 3.1415927f)) * 0.5f},
      {"negative sine clamps to Min", note(VibrationType::SINUSIOUD, Curve(), 4),
       Curve::Constant(0.5f), 21, 2 * 0.5f}, // 4 x 20/64 of a half turn: past pi
      {"curve below 0.08 rests", note(VibrationType::CURVE, Curve::Constant(0.07f), 1),
       Curve::Constant(0.5f), 11, 0},
      {"curve early: not scaled", note(VibrationType::CURVE, Curve::Constant(0.5f), 1),
       Curve::Constant(0.5f), 11, 6},
      {"curve after 40 %: times volume", note(VibrationType::CURVE, Curve::Constant(0.5f), 1),
       Curve::Constant(0.5f), 31, 3},
  };
  for (const Case& c : cases) {
    resetWorld();
    world().state<Screen>() = Screen{800, 600};
    build({.clipFrames = 48000}, [&](NoteController& nc, std::vector<NoteBehaviour*>&) {
      nc.m_EulerNote = c.note;
      nc.m_VolumeCurve = c.volume;
    });
    tines[0]->PlayNote(true);
    step(c.frame);
    EXPECT_NEAR(boneAngle(0), c.expected, 1e-4) << c.what;
  }
}

TEST_F(TineGestures, ShakeAmplitudeShrinksByDecayThenGrowsAgain) {
  build({.clipFrames = 48000 * 4}, [](NoteController& c, std::vector<NoteBehaviour*>&) {
    c.m_EulerNote = EulerNote{0, 10, 0, VibrationType::SHAKE, {}, 1};
    c.ShakeIntensity = 0.02f;
    c.ShakeDecay = 0.002f;
  });
  tines[0]->PlayNote(true);
  // Frame k draws within +-(0.02 - 0.002 (k - 1)) times Max.
  float widest[3] = {0, 0, 0};
  for (int k = 1; k <= 21; ++k) {
    step();
    const float bound = 10 * std::fabs(0.02f - 0.002f * static_cast<float>(k - 1));
    EXPECT_LE(std::fabs(boneAngle(0)), bound + 1e-5) << k;
    const int band = k <= 3 ? 0 : (k == 11 ? 1 : (k >= 19 ? 2 : -1));
    if (band >= 0)
      widest[band] = std::max(widest[band], std::fabs(boneAngle(0)));
  }
  EXPECT_LT(widest[1], 1e-6) << "amplitude zero at the eleventh frame";
  EXPECT_GT(widest[2], 0) << "and growing again past zero";
}

TEST_F(TineGestures, TineSettlesTowardsRestInTheLastTenth) {
  build({.clipFrames = 48000}, [](NoteController& c, std::vector<NoteBehaviour*>&) {
    c.m_EulerNote = EulerNote{4, 4, 0, VibrationType::SINUSIOUD, {}, 0};
  });
  tines[0]->PlayNote(true);
  step(58); // t = 57/64 < 0.9: swing at Min = 4
  EXPECT_NEAR(boneAngle(0), 4, 1e-4);
  step(); // t = 58/64 > 0.9: lerp towards 0 by t
  const float t = 58.0f / 64;
  EXPECT_NEAR(boneAngle(0), 4 * (1 - t), 1e-4);
  step();
  EXPECT_NEAR(boneAngle(0), 4 * (1 - t) * (1 - 59.0f / 64), 1e-4);
}

TEST_F(TineGestures, RayRoutingWithGeneratedProxiesMeasuresOnTheirUnion) {
  build({.spacing = 6, .touchRadius = 0.1f, .useRaycast = true},
        [](NoteController& c, std::vector<NoteBehaviour*>&) { c.ProxyBehaviours(); });
  for (NoteBehaviour* t : tines) {
    EXPECT_TRUE(t->m_Collider->bounds().empty());
    EXPECT_GT(t->Length, 0);
  }
  tap(onTine(1, -1));
  step();
  EXPECT_EQ(played, (Played{1}));
  const float s = tines[1]->strength();
  EXPECT_FALSE(std::isnan(tines[1]->Volume()));
  EXPECT_GT(s, 0);
  EXPECT_LE(s, 1);
  EXPECT_NEAR(tines[1]->Volume(), s, 1e-6);
}

TEST_F(TineGestures, ZeroLengthNeverGivesANaNVolume) {
  build({.useRaycast = true}, [](NoteController&, std::vector<NoteBehaviour*>& ts) {
    ts[1]->m_Collider->size = {1, 0, 0.5f}; // flat: no height to measure on
  });
  tines[1]->OnPressDown(tines[1]->transform().position());
  EXPECT_FALSE(std::isnan(tines[1]->strength()));
  step();
  EXPECT_FALSE(std::isnan(tines[1]->Volume()));
}

} // namespace
} // namespace kalimba
