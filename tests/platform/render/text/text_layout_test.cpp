/*
 * Checks layoutText, which turns a UTF-8 line into GlyphQuads placed around an anchor at the
 * origin and textured from a GlyphAtlas. The fixture's tests lay out and look up glyphs in one
 * shared atlas, so a quad can be compared directly with its glyph. The quads are appended to the
 * caller's vector and start on whole pixels, while the returned width keeps its fraction. The last
 * test builds small atlases of its own to make one start over in the middle of a line.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "platform/render/text/text_layout.h"
#include "tests/platform/render/text/dejavu.h"

namespace kalimba {
namespace {

class TextLayout : public ::testing::Test {
protected:
  // Declared before atlas, which is built from *font: members are constructed in this order and
  // destroyed in reverse, so the font outlives the atlas.
  std::unique_ptr<Font> font = testing::loadDejaVuSans();
  GlyphAtlas atlas{*font, 512};
  std::vector<GlyphQuad> quads;

  float advance(char32_t c, int size = 20) { return atlas.glyph(c, size).advance; }
  // Clears quads first, so afterwards they belong to this one line; tests that check appending
  // call layoutText directly.
  float lay(std::string_view text, TextAlign align = TextAlign::Left, int size = 20) {
    quads.clear();
    return layoutText(atlas, text, size, align, quads);
  }
};

TEST_F(TextLayout, AQuadIsItsGlyphAtThePenWithUvCornersMatchingPositions) {
  const float width = lay("1");
  const GlyphAtlas::Glyph& g = atlas.glyph(U'1', 20);
  EXPECT_FLOAT_EQ(width, g.advance);
  ASSERT_EQ(quads.size(), 1u);
  const GlyphQuad& q = quads[0];
  EXPECT_FLOAT_EQ(q.x0, static_cast<float>(g.bearingX));
  EXPECT_FLOAT_EQ(q.x1, static_cast<float>(g.bearingX + g.width));
  EXPECT_FLOAT_EQ(q.y1, static_cast<float>(g.bearingY)); // y up: the bitmap's top
  EXPECT_FLOAT_EQ(q.y0, static_cast<float>(g.bearingY - g.height));
  // The bottom-left corner takes the bitmap's bottom-left texel (v down in the atlas).
  EXPECT_FLOAT_EQ(q.u0, g.u0);
  EXPECT_FLOAT_EQ(q.v0, g.v1);
  EXPECT_FLOAT_EQ(q.u1, g.u1);
  EXPECT_FLOAT_EQ(q.v1, g.v0);
}

TEST_F(TextLayout, WidthIsTheAdvancesWithKerning) {
  const float one = lay("1");
  EXPECT_FLOAT_EQ(lay("11"), 2 * advance(U'1'));
  EXPECT_GT(lay("11"), one);
  ASSERT_EQ(quads.size(), 2u);
  // DejaVu Sans kerns A-V by -131 of 2048 units per em.
  const float kern = -131.0f * 20 / 2048;
  EXPECT_FLOAT_EQ(lay("AV"), advance(U'A') + advance(U'V') + kern);
  ASSERT_EQ(quads.size(), 2u);
  // The kerning of about -1.28 px is added to the advance before rounding, so the pen is rounded
  // once from the sum. The bearing is a whole number of pixels and is added afterwards.
  EXPECT_FLOAT_EQ(quads[1].x0, std::round(advance(U'A') + kern) +
                                   static_cast<float>(atlas.glyph(U'V', 20).bearingX));
  EXPECT_FLOAT_EQ(lay(""), 0);
  EXPECT_TRUE(quads.empty());
  EXPECT_FLOAT_EQ(lay(" "), advance(U' '));
  EXPECT_TRUE(quads.empty()); // a space has no ink
}

TEST_F(TextLayout, AlignmentShiftsTheLineOntoTheAnchor) {
  const std::string text = "Tine 17";
  const float width = lay(text);
  // A copy, since quads is refilled for each alignment below.
  const std::vector<GlyphQuad> left = quads;
  struct Case {
    TextAlign align;
    float shift; // where the pen starts
  };
  for (const Case& c : {Case{TextAlign::Center, -width / 2}, Case{TextAlign::Right, -width}}) {
    SCOPED_TRACE(static_cast<int>(c.align));
    // Appends after what the caller already has.
    quads.assign(1, GlyphQuad{1, 2, 3, 4, 0, 0, 0, 0});
    EXPECT_FLOAT_EQ(layoutText(atlas, text, 20, c.align, quads), width);
    ASSERT_EQ(quads.size(), left.size() + 1);
    EXPECT_EQ(quads[0].x1, 3);
    for (std::size_t i = 0; i < left.size(); ++i) {
      const GlyphQuad& q = quads[i + 1];
      // The shift may have a fraction while both quads sit on whole pixels, so an exact match
      // cannot be expected.
      EXPECT_NEAR(q.x0 - left[i].x0, c.shift, 0.5f);
      EXPECT_FLOAT_EQ(q.x0, std::round(q.x0)); // whole pixels, for texel-exact sampling
      EXPECT_FLOAT_EQ(q.x1 - q.x0, left[i].x1 - left[i].x0);
      EXPECT_EQ(q.y0, left[i].y0);
    }
  }
}

TEST_F(TextLayout, CapCenterCentresCapitalsOnTheAnchor) {
  quads.clear();
  layoutText(atlas, "H", 40, TextAlign::Center, TextVAlign::CapCenter, quads);
  ASSERT_EQ(quads.size(), 1u);
  // y0 + y1 is twice the middle of the quad, so a limit of 1.0 lets the centre be half a pixel
  // off.
  EXPECT_NEAR(quads[0].y0 + quads[0].y1, 0, 1.0f);
  EXPECT_NEAR(quads[0].x0 + quads[0].x1, 0, 1.0f);
}

TEST_F(TextLayout, InvalidUtf8DrawsTheReplacementCharacterWithoutThrowing) {
  float width = 0;
  // This decodes to four characters: A, a replacement for FF, B, and a single replacement for the
  // cut pair E2 82. The literal is split because B is a hex digit and would otherwise be read as
  // part of the \xFF escape.
  EXPECT_NO_THROW(width = lay("A\xFF"
                              "B\xE2\x82"));
  const float replacement = advance(U'\uFFFD');
  EXPECT_FLOAT_EQ(
      width, advance(U'A') + advance(U'B') + 2 * replacement + font->kerning(U'A', U'\uFFFD', 20) +
                 font->kerning(U'\uFFFD', U'B', 20) + font->kerning(U'B', U'\uFFFD', 20));
  ASSERT_EQ(quads.size(), 4u);
  const GlyphAtlas::Glyph& g = atlas.glyph(U'\uFFFD', 20);
  EXPECT_EQ(quads[1].u0, g.u0);
  EXPECT_EQ(quads[3].u0, g.u0);
}

TEST(TextLayoutStartOver, ALineDuringWhichTheAtlasStartsOverIsLaidAgainOnTheNewGeneration) {
  auto font = testing::loadDejaVuSans();
  const std::u32string text = U"KALIMBA";
  // Requests n distinct glyphs: i % 26 picks the letter and i / 26 raises the size, so n = 30
  // gives a to z at 16 px and then a to d at 17 px.
  const auto prefill = [](GlyphAtlas& atlas, int n) {
    for (int i = 0; i < n; ++i)
      atlas.glyph(static_cast<char32_t>(U'a' + i % 26), 16 + i / 26);
  };
  int midLine = 0;
  // Prefill more and more, so that some start over happens after the line's first glyph.
  for (int n = 0; n < 80; ++n) {
    SCOPED_TRACE(n);
    // A second atlas with the same prefill tries the first glyph alone. If that fits here but the
    // whole line makes the other atlas start over, the restart came after the first glyph, when
    // quads already laid would still have pointed into the old generation.
    GlyphAtlas probe(*font, 96);
    prefill(probe, n);
    const std::uint64_t filled = probe.generation();
    probe.glyph(text[0], 24);
    const bool firstFits = probe.generation() == filled;

    GlyphAtlas atlas(*font, 96);
    prefill(atlas, n);
    const std::uint64_t before = atlas.generation();
    std::vector<GlyphQuad> quads;
    layoutText(atlas, "KALIMBA", 24, TextAlign::Left, quads);
    const bool startedOver = atlas.generation() != before;
    midLine += startedOver && firstFits;
    ASSERT_EQ(quads.size(), text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
      const GlyphAtlas::Glyph& g = atlas.glyph(text[i], 24);
      EXPECT_EQ(quads[i].u0, g.u0) << "glyph " << i;
      EXPECT_EQ(quads[i].v1, g.v0) << "glyph " << i;
    }
    // Checked after the lookups above, so it covers them as well: the layout starts the atlas over
    // at most once, and asking for the line's glyphs again causes no second restart.
    EXPECT_LE(atlas.generation(), before + 1);
  }
  // Without this the loop could pass even if no prefill ever led to a restart in the middle of the
  // line.
  EXPECT_GT(midLine, 0);
}

} // namespace
} // namespace kalimba
