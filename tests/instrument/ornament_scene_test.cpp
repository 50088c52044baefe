/*
 * Checks that a touch on the ornament drives its voices and effects without sounding a tine, and
 * that scene objects survive being written and read back. The first test uses load() to put the
 * ornament beside a playable instrument, then follows one touch to the voice index, the particle
 * copies and the offline mix. The second skips load() and creates its own assets, because it needs
 * the root objects that SceneFile::read returns in order to save them.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "instrument/camera_rotator.h"
#include "instrument/muli_touch_on.h"
#include "instrument/set_framerate.h"
#include "instrument/tap_object.h"
#include "platform/data/scene_file.h"
#include "platform/render/frame_pacing.h"
#include "platform/render/particle_emitter.h"
#include "platform/ui/ui_events.h"
#include "tests/instrument/shipped_model.h"

namespace kalimba {
namespace {

// The home screen's ornament (content/scenes/ornament.json) beside the shipped 17-tine model.
class OrnamentScene : public testing::ShippedModelFixture {
protected:
  // loadModel has to come first: it registers the component types and creates the assets the
  // second load reads from. Additive keeps the model in the world.
  void load() {
    loadModel(17);
    SceneFile::load(world(), *assets, "scenes/ornament.json", LoadMode::Additive);
    UiEvents::install(world());
    ornament = world().find("Ornament")->getComponent<TapObject>();
    ASSERT_NE(ornament, nullptr);
  }
  TapObject* ornament = nullptr;
};

TEST_F(OrnamentScene, ATouchOnTheStonePlaysItsNextVoiceAndSetsOffBothEffectsButNoTine) {
  load();
  ASSERT_EQ(ornament->audioSources.size(), 3u);
  for (const Handle<Voice>& v : ornament->audioSources) {
    ASSERT_TRUE(v);
    EXPECT_NE(v->clip(), nullptr) << "each voice has its clip from the scene";
    EXPECT_FALSE(v->isPlaying());
  }
  EXPECT_NE(ornament->audioSources[0].get(), ornament->audioSources[1].get());
  // The touch lasts three frames, so four steps carry it past its release. The index moves on from
  // 0 before a voice plays, hence voice 1.
  tap(screenOf(ornament->transform().position()));
  step(4);
  EXPECT_TRUE(played.empty()) << "the stone is no tine";
  EXPECT_EQ(ornament->audioSourceIndex, 1);
  EXPECT_TRUE(ornament->audioSources[1]->isPlaying());
  for (const char* effect : {"Sparks", "Glow"}) {
    SceneObject* copy = world().find(effect);
    ASSERT_NE(copy, nullptr) << effect;
    EXPECT_FALSE(copy->getComponent<ParticleEmitter>()->particles().empty()) << effect;
  }
  float peak = 0;
  for (float sample : offline->output())
    peak = std::max(peak, std::abs(sample));
  EXPECT_GT(peak, 0.01f) << "the voice reached the mix";
}

TEST_F(OrnamentScene, TheSceneUtilitiesLoadFromScenesAndSaveUnchanged) {
  registerInstrumentTypes();
  assets = std::make_unique<Assets>(AppFolders::current().content());
  std::vector<SceneObject*> roots;
  world().loadScene("ornament", [&](Scene&) {
    roots = SceneFile::read(world(), *assets, "scenes/ornament.json");
    const std::vector<SceneObject*> more = SceneFile::readText(world(), *assets, R"({"objects": [
      {"name": "Camera"},
      {"name": "Utilities", "components": [
        {"type": "SetFramerate", "fields": {"IsEnabled": false, "Vsync": 2}},
        {"type": "MuliTouchOn"},
        {"type": "CameraRotator", "fields": {"cameraTransform": "Camera", "IsEnabled": true}}]}]})",
                                                               "utilities.json");
    roots.insert(roots.end(), more.begin(), more.end());
  });
  // With IsEnabled false the rate is -1, but Vsync is still passed on.
  EXPECT_EQ(world().state<FramePacing>().targetFrameRate, -1);
  EXPECT_EQ(world().state<FramePacing>().vSyncCount, 2);
  const CameraRotator* rotator = world().find("Utilities")->getComponent<CameraRotator>();
  EXPECT_EQ(rotator->cameraTransform.get(), world().find("Camera"));
  EXPECT_TRUE(rotator->IsEnabled);

  // Both compared texts come from SceneFile::write, so the layout of the shipped file has no
  // influence on the result.
  const std::string saved = SceneFile::write(roots, *assets, "scenes/ornament.json");
  std::vector<SceneObject*> again;
  world().loadScene("again", [&](Scene&) {
    again = SceneFile::readText(world(), *assets, saved, "scenes/ornament.json");
  });
  EXPECT_EQ(SceneFile::write(again, *assets, "scenes/ornament.json"), saved);
}

} // namespace
} // namespace kalimba
