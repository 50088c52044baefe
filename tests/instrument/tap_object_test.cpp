#include <gtest/gtest.h>

#include <climits>
#include <vector>

#include "instrument/instrument_types.h"
#include "instrument/tap_object.h"
#include "platform/audio.h"
#include "platform/input/screen.h"
#include "platform/physics/box_volume.h"
#include "platform/render/camera.h"
#include "platform/render/particle_emitter.h"
#include "platform/render/render_pass.h"
#include "platform/ui/ui_events.h"
#include "tests/instrument/instrument_fixture.h"
#include "tests/support/world_fixture.h"

namespace kalimba {
namespace {

// A camera at the origin looking along +z and, 20 units ahead in the middle of the 800 x 600
// screen, a tappable box with `voices` voices of a 2 s clip. Taps arrive as clicks through the
// UI event system, as on a device. Frames are 1/64 s.
class TapObjectFixture : public testing::WorldFixture {
protected:
  void build(int voices, bool withTemplates = true) {
    registerInstrumentTypes();
    world().state<Screen>() = Screen{800, 600};
    AudioSystem::Of(world()).setDevice(std::make_unique<OfflineDevice>(false));
    UiEvents::install(world());
    world().loadScene("tap", [&](Scene&) {
      SceneObject& cam = world().createObject("camera");
      cam.addComponent<Camera>();
      cam.addComponent<Listener>();
      SceneObject& o = world().createObject("ornament");
      o.transform().setPosition({1, 0.5f, 20});
      o.addComponent<BoxVolume>().size = {4, 4, 4};
      tap = &o.addComponent<TapObject>();
      for (int i = 0; i < voices; ++i) {
        Voice& v = o.addComponent<Voice>();
        v.setPlayOnStart(false);
        v.setClip(testing::FlatClip(96000));
        tap->audioSources.emplace_back(&v);
      }
      if (withTemplates) {
        // Templates wait under an inactive holder; the second is switched off itself.
        SceneObject& holder = world().createObject("effects", &o);
        holder.setActive(false);
        SceneObject& on = world().createObject("sparks", &holder);
        on.addComponent<ParticleEmitter>();
        SceneObject& off = world().createObject("glow", &holder);
        off.addComponent<ParticleEmitter>();
        off.setActive(false);
        tap->particles_1 = &on;
        tap->particles_2 = &off;
      }
    });
  }
  // A click on the box in the next frame, which is then stepped.
  void tapNow() {
    input().click(nextFrameNumber(), screenCentreOfBox());
    step();
  }
  Vector2 screenCentreOfBox() {
    const Vector3 p = mainCamera(world())->WorldToScreenPoint(tap->transform().position());
    return {p.x, p.y};
  }
  Voice& voice(int i) const { return *tap->audioSources[static_cast<std::size_t>(i)]; }

  TapObject* tap = nullptr;
};

TEST_F(TapObjectFixture, ThreeVoicesPlayInTurnAndEachReplacedOneFadesOutWithinAFifthOfASecond) {
  build(3);
  const int expected[] = {1, 2, 0, 1};
  int previous = 0;
  bool first = true;
  for (const int next : expected) {
    SCOPED_TRACE(next);
    tapNow();
    ASSERT_EQ(tap->audioSourceIndex, next);
    // The tap's frame took the first 5/64 off the replaced voice; twelve more frames take it to
    // 0 (0.1875 s after the tap), the one before leaves it sounding softly.
    for (int f = 1; f <= 12; ++f) {
      EXPECT_TRUE(voice(next).isPlaying());
      EXPECT_EQ(voice(next).volume(), 1.0f) << "the new voice plays at full volume";
      if (!first) {
        EXPECT_TRUE(voice(previous).isPlaying()) << "frame " << f;
        EXPECT_NEAR(voice(previous).volume(), 1 - 5.0f / 64 * static_cast<float>(f), 1e-5f);
      }
      step();
    }
    if (!first) {
      EXPECT_FALSE(voice(previous).isPlaying()) << "stopped once silent";
      EXPECT_EQ(voice(previous).volume(), 0.0f);
    }
    step(8);
    first = false;
    previous = next;
  }
  int sounding = 0;
  for (int i = 0; i < 3; ++i)
    sounding += voice(i).isPlaying() ? 1 : 0;
  EXPECT_EQ(sounding, 1);
}

TEST_F(TapObjectFixture, OneVoiceRestartsOnEveryTapAndNeverFades) {
  build(1);
  for (int t = 0; t < 3; ++t) {
    tapNow();
    EXPECT_EQ(tap->audioSourceIndex, 0);
    step();
    EXPECT_LE(voice(0).playPosition(), 2 * 750) << "tap " << t << " starts from the top";
    for (int f = 0; f < 20; ++f) {
      step();
      ASSERT_TRUE(voice(0).isPlaying()) << "tap " << t << ", frame " << f;
      ASSERT_EQ(voice(0).volume(), 1.0f) << "tap " << t << ", frame " << f;
    }
    EXPECT_GT(voice(0).playPosition(), 20 * 750);
  }
}

TEST_F(TapObjectFixture, AnIndexOutOfRangeFromTheSceneWrapsOntoAVoice) {
  struct Case {
    int index;
    int next; // of three voices
  };
  const Case cases[] = {{-1, 0}, {-2, 2}, {-4, 0}, {5, 0}, {INT_MIN, 2}, {INT_MAX, 2}};
  build(3);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.index);
    tap->audioSourceIndex = c.index;
    tapNow();
    EXPECT_EQ(tap->audioSourceIndex, c.next);
    EXPECT_TRUE(voice(c.next).isPlaying());
    step(); // the click's release, before the next click
  }
}

TEST_F(TapObjectFixture, WithoutVoicesATapOnlyCopiesTheSwitchedOnTemplateForItsLifetime) {
  build(0);
  tapNow();
  SceneObject* copy = world().find("sparks");
  ASSERT_NE(copy, nullptr) << "a root copy of the template whose own flag is on";
  EXPECT_TRUE(copy->activeInHierarchy());
  EXPECT_EQ(copy->transform().position(), (Vector3{1, 0.5f, 20}));
  EXPECT_EQ(world().find("glow"), nullptr) << "a template switched off is skipped";
  step();
  EXPECT_FALSE(copy->getComponent<ParticleEmitter>()->particles().empty()) << "its burst";
  const Handle<SceneObject> held(copy);
  const double tapped = world().time().time - 1.0 / 64;
  stepSeconds(0.9 - 3.0 / 64);
  EXPECT_TRUE(held) << "alive before 0.9 s";
  while (world().time().time < tapped + 0.9 + 1e-9)
    step();
  EXPECT_FALSE(held) << "gone at 0.9 s";
  EXPECT_NE(world().find("ornament/effects/sparks"), nullptr) << "the template stays";
}

} // namespace
} // namespace kalimba
