/*
 * Writes small JSON clip assets to a temporary folder and loads them through the asset store. A
 * valid note must yield the same samples as the synthesiser called directly, and an unknown one an
 * error that locates the mistake.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "platform/audio/clip_asset.h"
#include "platform/audio/tine_synth.h"
#include "platform/data/assets.h"
#include "platform/data/data_error.h"
#include "platform/platform_types.h"
#include "tests/support/temp_folder.h"

namespace kalimba {
namespace {

class ClipAssets : public ::testing::Test {
protected:
  testing::TempFolder scratch{"kalimba-clip-assets"};
  // Refers into scratch, so it must be declared after it.
  const std::filesystem::path& folder = scratch.path();

  void SetUp() override {
    registerPlatformTypes();
    // An output stream creates no directories, so the subfolder has to exist before write is
    // called.
    std::filesystem::create_directories(folder / "clips");
  }
  void write(const std::string& path, const std::string& text) {
    std::ofstream(folder / path) << text;
  }
};

TEST_F(ClipAssets, ANamedNoteIsSynthesisedWhenTheAssetLoads) {
  write("clips/e4.json", R"({"type": "Clip", "fields": {"note": "E4", "brightness": 0.3}})");
  Assets assets(folder);
  auto asset = assets.load<ClipAsset>("clips/e4.json");
  ASSERT_TRUE(asset->clip);
  // Same note and brightness as the JSON, so the samples can be compared exactly.
  auto expected = TineSynth::MakeClip({"E4", 0.3f, {}});
  EXPECT_EQ(asset->clip->frequency(), 48000);
  EXPECT_EQ(asset->clip->channels(), 1);
  ASSERT_EQ(asset->clip->samples(), expected->samples());
  const float* got = asset->clip->data();
  EXPECT_TRUE(std::equal(got, got + asset->clip->samples(), expected->data()));
  // The path is spelt differently but reaches the same file, so the same object must come back.
  EXPECT_EQ(assets.load<ClipAsset>("clips/./e4.json"), asset) << "loaded once, shared";
}

TEST_F(ClipAssets, AnUnknownNoteNamesTheFileAndTheField) {
  write("clips/bad.json", R"({"type": "Clip", "fields": {"note": "H9"}})");
  Assets assets(folder);
  try {
    assets.load<ClipAsset>("clips/bad.json");
    FAIL() << "an unknown note must be refused";
  } catch (const DataError& e) {
    EXPECT_EQ(e.where().file, "clips/bad.json");
    EXPECT_EQ(e.where().field, "note");
    EXPECT_NE(std::string(e.what()).find("H9"), std::string::npos) << e.what();
  }
}

} // namespace
} // namespace kalimba
