/*
 * Checks how Font reports load failures, how its default path follows the KALIMBA_FONT variable,
 * and how metrics and kerning scale with the pixel size. The expected numbers are in the face's
 * design units, 2048 per em, so size 2048 gives them unscaled and other sizes multiply them by
 * size / 2048.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <stdexcept>
#include <string>

#include "platform/render/text/font.h"
#include "tests/platform/render/text/dejavu.h"
#include "tests/support/temp_folder.h"

namespace kalimba {
namespace {

// Returns the message of the runtime_error that load throws. When load succeeds the result is
// empty and cannot contain the path, so the caller's check fails; an exception of another type
// escapes into the test.
std::string loadError(const std::filesystem::path& path) {
  try {
    Font::load(path);
  } catch (const std::runtime_error& e) {
    return e.what();
  }
  return "";
}

TEST(Font, RefusesAMissingFileOrOneThatIsNoFontNamingIt) {
  testing::TempFolder folder;
  const auto missing = folder / "absent.ttf";
  const auto text = folder / "notes.ttf";
  // The temporary stream is closed at the end of this statement, so the text is on disk before
  // load reads it.
  std::ofstream(text) << "not a font at all\n";
  for (const auto& path : {missing, text, folder.path()}) {
    SCOPED_TRACE(path.string());
    const std::string message = loadError(path);
    EXPECT_NE(message.find(path.string()), std::string::npos) << message;
  }
}

TEST(Font, DefaultPathIsTheEnvironmentsFontElseDejaVuSans) {
  const char* saved = std::getenv("KALIMBA_FONT");
  // Copied because a later setenv may invalidate the pointer that getenv returned.
  const std::string restore = saved ? saved : "";
  ::setenv("KALIMBA_FONT", "/fonts/Other.otf", 1);
  EXPECT_EQ(Font::defaultPath(), "/fonts/Other.otf");
  ::setenv("KALIMBA_FONT", "", 1);
  EXPECT_EQ(Font::defaultPath(), "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf");
  if (saved)
    ::setenv("KALIMBA_FONT", restore.c_str(), 1);
  else
    ::unsetenv("KALIMBA_FONT");
}

TEST(Font, MetricsAreDejaVuSansDesignValuesScaledToThePixelSize) {
  auto font = testing::loadDejaVuSans();
  // DejaVu Sans: 2048 units per em, ascender 1901, descender -483, line gap to 2384, and a
  // capital H 1493 units tall.
  const Font::Metrics m = font->metrics(2048);
  EXPECT_FLOAT_EQ(m.ascender, 1901);
  EXPECT_FLOAT_EQ(m.descender, -483);
  EXPECT_FLOAT_EQ(m.lineHeight, 2384);
  EXPECT_FLOAT_EQ(m.capHeight, 1493);
  EXPECT_FLOAT_EQ(font->metrics(20).ascender, 1901.0f * 20 / 2048);
}

TEST(Font, KerningIsTheFacesPairScaledAndZeroWithoutOne) {
  auto font = testing::loadDejaVuSans();
  // The face's A-V pair is -131 units.
  EXPECT_FLOAT_EQ(font->kerning(U'A', U'V', 2048), -131);
  // At 20 px this comes to about -1.28 px, so the kerning is not rounded to whole pixels.
  EXPECT_FLOAT_EQ(font->kerning(U'A', U'V', 20), -131.0f * 20 / 2048);
  EXPECT_EQ(font->kerning(U'A', U'\uE000', 20), 0); // a character the face lacks
  EXPECT_EQ(font->kerning(U'o', U'o', 20), 0);
}

} // namespace
} // namespace kalimba
