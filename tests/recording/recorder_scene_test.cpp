/*
 * Loads a recorder from scene text, writes it back and loads it again, to show that its output
 * folder survives the round trip. A misspelled field must instead stop the load with an error that
 * says where it is.
 */
#include <gtest/gtest.h>

#include <string>

#include "platform/data/assets.h"
#include "platform/data/data_error.h"
#include "platform/data/scene_file.h"
#include "recording/recording_types.h"
#include "tests/recording/recording_fixture.h"

namespace kalimba::testing {
namespace {

// The one registration call of the recording library makes a recorder, its output-folder record
// and the engine's own components nameable in a scene file.
class RecorderScene : public RecordingFixture {
protected:
  // Has to run before any scene is read, since the reader finds component types by their
  // registered names.
  RecorderScene() { registerRecordingTypes(); }
  Assets assets;
};

// The root is stored as a number, and 4 loads as TemporaryCache. Renumbering the enum would change
// the meaning of saved scenes.
constexpr const char* kScene = R"({
  "objects": [
    {
      "name": "mic",
      "components": [
        {"type": "Listener"},
        {"type": "AudioRecorder", "fields": {"MOutputDir": {"m_root": 4, "m_leaf": "takes"}}}
      ]
    }
  ]
})";

TEST_F(RecorderScene, OutputFolderLoadsAndSavesTheSameBytesTwice) {
  registerRecordingTypes(); // a second call changes nothing
  std::vector<SceneObject*> roots;
  world().loadScene(
      "first", [&](Scene&) { roots = SceneFile::readText(world(), assets, kScene, "rec.json"); });
  ASSERT_EQ(roots.size(), 1u);
  const auto* recorder = roots[0]->getComponent<AudioRecorder>();
  ASSERT_NE(recorder, nullptr);
  EXPECT_EQ(recorder->MOutputDir.m_root, DataPath::Root::TemporaryCache);
  EXPECT_EQ(recorder->MOutputDir.m_leaf, "takes");

  // The second save is compared with this one and not with kScene, whose hand-written layout the
  // writer need not reproduce.
  const std::string saved = SceneFile::write(roots, assets, "rec.json");
  std::vector<SceneObject*> again;
  world().loadScene(
      "second", [&](Scene&) { again = SceneFile::readText(world(), assets, saved, "rec.json"); });
  EXPECT_EQ(SceneFile::write(again, assets, "rec.json"), saved);
}

TEST_F(RecorderScene, UnknownFieldOfTheOutputFolderNamesFileObjectAndField) {
  std::string text = kScene;
  // Swaps one key for another of equal length, leaving the JSON well formed, so only the unknown
  // name can fail.
  text.replace(text.find("m_leaf"), 6, "m_lief");
  try {
    world().loadScene("bad",
                      [&](Scene&) { SceneFile::readText(world(), assets, text, "rec.json"); });
    FAIL() << "loaded";
  } catch (const DataError& e) {
    EXPECT_EQ(e.where().file, "rec.json");
    EXPECT_EQ(e.where().object, "mic");
    // The field is given as a path: component type, then field, then the key inside the record.
    EXPECT_EQ(e.where().field, "AudioRecorder.MOutputDir.m_lief") << e.what();
    EXPECT_NE(std::string(e.what()).find("m_lief"), std::string::npos) << e.what();
  }
}

} // namespace
} // namespace kalimba::testing
