/*
 * Loads platform components from scene text, checks the values their fields end up with, and saves
 * them again. SceneFile finds a component by its type name, so the fixture registers the platform
 * types before a scene is read.
 */
#include <gtest/gtest.h>

#include "platform/audio/voice.h"
#include "platform/data/assets.h"
#include "platform/data/data_error.h"
#include "platform/data/scene_file.h"
#include "platform/physics/box_volume.h"
#include "platform/platform_types.h"
#include "platform/render/camera.h"
#include "tests/support/temp_folder.h"
#include "tests/support/world_fixture.h"

namespace kalimba {
namespace {

class PlatformTypesInScenes : public testing::WorldFixture {
protected:
  // Runs before each test, so registration is repeated when both tests share a process.
  void SetUp() override { registerPlatformTypes(); }
  // Must be declared before assets, which is built from its path; members are initialised in order
  // of declaration.
  testing::TempFolder content{"kalimba-voice-scene"}; // an empty content folder
  Assets assets{content.path()};
};

// The rolloff mode is stored as a number, where 1 loads as Linear, and each curve key is a group
// of four numbers.
constexpr const char* kScene = R"({"objects": [{"name": "tine", "components": [
  {"type": "BoxVolume", "fields": {"center": [0, 0.25, 3], "size": [0.5, 0.25, 6], "isTrigger": true}},
  {"type": "Voice", "fields": {"volume": 0.5, "pitch": 1.5, "spatialBlend": 1, "rolloffMode": 1,
                               "minDistance": 2, "maxDistance": 40, "playOnStart": false,
                               "customRolloffCurve": [[0, 1, 0, 0], [1, 0, 0, 0]]}},
  {"type": "Camera", "fields": {"fieldOfView": 40}}]}]})";

TEST_F(PlatformTypesInScenes, EngineComponentsLoadFromScenesAndSaveUnchanged) {
  auto roots = SceneFile::readText(world(), assets, kScene, "tine.json");
  ASSERT_EQ(roots.size(), 1u);
  auto* voice = roots[0]->getComponent<Voice>();
  ASSERT_NE(voice, nullptr);
  EXPECT_FLOAT_EQ(voice->volume(), 0.5f);
  EXPECT_FLOAT_EQ(voice->pitch(), 1.5f);
  EXPECT_EQ(voice->rolloffMode(), RolloffMode::Linear);
  EXPECT_FLOAT_EQ(voice->maxDistance(), 40.0f);
  EXPECT_FALSE(voice->playOnStart());
  EXPECT_EQ(voice->customRolloffCurve().keys().size(), 2u);
  auto* box = roots[0]->getComponent<BoxVolume>();
  EXPECT_EQ(box->size, Vector3(0.5f, 0.25f, 6));
  EXPECT_TRUE(box->isTrigger);
  EXPECT_FLOAT_EQ(roots[0]->getComponent<Camera>()->fieldOfView, 40.0f);

  // The second save is compared with the first, not with kScene, so the writer may lay out the
  // text differently as long as loading and saving again changes nothing.
  std::string first = SceneFile::write(roots, assets, "tine.json");
  auto again = SceneFile::readText(world(), assets, first, "tine-again.json");
  EXPECT_EQ(SceneFile::write(again, assets, "tine.json"), first);
}

TEST_F(PlatformTypesInScenes, ASetterThatClampsKeepsItsRuleOnLoad) {
  auto roots = SceneFile::readText(
      world(), assets,
      R"({"objects": [{"name": "v", "components": [{"type": "Voice", "fields": {"volume": 3}}]}]})",
      "v.json");
  // The loaded 3 comes out as 1, the same limit setVolume applies.
  EXPECT_FLOAT_EQ(roots[0]->getComponent<Voice>()->volume(), 1.0f);
  // Text in a numeric field is an error that reaches the caller, not a silent default.
  EXPECT_THROW(SceneFile::readText(world(), assets,
                                   R"({"objects": [{"name": "v", "components": [
                                     {"type": "Voice", "fields": {"volume": "loud"}}]}]})",
                                   "bad.json"),
               DataError);
}

} // namespace
} // namespace kalimba
