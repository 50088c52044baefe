#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "platform/render/text/glyph_atlas.h"
#include "tests/platform/render/text/dejavu.h"

namespace kalimba {
namespace {

struct Rect {
  int x0, y0, x1, y1; // atlas pixels, half open
};

Rect pixelsOf(const GlyphAtlas& atlas, const GlyphAtlas::Glyph& g) {
  const auto px = [&](float uv) {
    return static_cast<int>(std::lround(uv * static_cast<float>(atlas.size())));
  };
  return {px(g.u0), px(g.v0), px(g.u1), px(g.v1)};
}

int maxInside(const GlyphAtlas& atlas, Rect r) {
  int m = 0;
  for (int y = r.y0; y < r.y1; ++y)
    for (int x = r.x0; x < r.x1; ++x)
      m = std::max<int>(m, atlas.pixels()[y * atlas.size() + x]);
  return m;
}

// Every glyph's rectangle has ink, the rectangles keep a gap between them, and no ink lies
// outside them: a packing or copying fault shows as one of the three.
void expectCleanPacking(const GlyphAtlas& atlas, const std::vector<Rect>& rects) {
  for (std::size_t i = 0; i < rects.size(); ++i) {
    const Rect& a = rects[i];
    EXPECT_GT(maxInside(atlas, a), 128) << "glyph " << i;
    for (std::size_t j = i + 1; j < rects.size(); ++j) {
      const Rect& b = rects[j];
      const bool apart = a.x1 < b.x0 || b.x1 < a.x0 || a.y1 < b.y0 || b.y1 < a.y0;
      EXPECT_TRUE(apart) << "glyphs " << i << " and " << j << " touch";
    }
  }
  int stray = 0;
  for (int y = 0; y < atlas.size(); ++y)
    for (int x = 0; x < atlas.size(); ++x) {
      bool inside = false;
      for (const Rect& r : rects)
        inside = inside || (x >= r.x0 && x < r.x1 && y >= r.y0 && y < r.y1);
      stray += !inside && atlas.pixels()[y * atlas.size() + x] != 0;
    }
  EXPECT_EQ(stray, 0);
}

TEST(GlyphAtlas, PacksInkedGlyphsApartWithNothingOutsideThem) {
  auto font = testing::loadDejaVuSans();
  GlyphAtlas atlas(*font, 256);
  std::vector<Rect> rects;
  // Mixed heights and sizes, so shelves are shared and new ones opened.
  for (int size : {12, 20, 48})
    for (char32_t c : U"Ag1W@.|")
      if (c != 0)
        rects.push_back(pixelsOf(atlas, atlas.glyph(c, size)));
  EXPECT_EQ(atlas.generation(), 0u);
  EXPECT_TRUE(atlas.dirty());
  expectCleanPacking(atlas, rects);
}

TEST(GlyphAtlas, RasterisesAGlyphOncePerSize) {
  auto font = testing::loadDejaVuSans();
  GlyphAtlas atlas(*font, 256);
  const GlyphAtlas::Glyph& first = atlas.glyph(U'A', 20);
  atlas.clearDirty();
  EXPECT_EQ(&atlas.glyph(U'A', 20), &first);
  EXPECT_FALSE(atlas.dirty());

  const GlyphAtlas::Glyph& bigger = atlas.glyph(U'A', 40);
  EXPECT_TRUE(atlas.dirty());
  EXPECT_GT(bigger.width, first.width);
  EXPECT_GT(bigger.height, first.height);
  EXPECT_GT(bigger.advance, first.advance);

  // Sizes outside 4..256 px are the nearest end's glyph.
  atlas.clearDirty();
  EXPECT_EQ(&atlas.glyph(U'A', 1), &atlas.glyph(U'A', 4));
  EXPECT_EQ(&atlas.glyph(U'A', 1000), &atlas.glyph(U'A', 256));
}

TEST(GlyphAtlas, GlyphsTheFaceLacksAreItsNotdefAndSpacesHaveNoBitmap) {
  auto font = testing::loadDejaVuSans();
  GlyphAtlas atlas(*font, 256);
  const GlyphAtlas::Glyph a = atlas.glyph(U'\uE000', 20);
  const GlyphAtlas::Glyph b = atlas.glyph(U'\uE001', 20);
  ASSERT_GT(a.width, 0);
  ASSERT_EQ(a.width, b.width);
  ASSERT_EQ(a.height, b.height);
  const Rect ra = pixelsOf(atlas, a), rb = pixelsOf(atlas, b);
  for (int y = 0; y < a.height; ++y)
    for (int x = 0; x < a.width; ++x)
      ASSERT_EQ(atlas.pixels()[(ra.y0 + y) * atlas.size() + ra.x0 + x],
                atlas.pixels()[(rb.y0 + y) * atlas.size() + rb.x0 + x]);

  const GlyphAtlas::Glyph space = atlas.glyph(U' ', 20);
  EXPECT_EQ(space.width, 0);
  EXPECT_GT(space.advance, 0);
}

TEST(GlyphAtlas, StartsOverCleanWhenFull) {
  auto font = testing::loadDejaVuSans();
  GlyphAtlas atlas(*font, 64); // room for a handful of 24 px capitals
  std::vector<Rect> current;
  for (char32_t c = U'A'; c <= U'Z'; ++c) {
    const std::uint64_t before = atlas.generation();
    const Rect r = pixelsOf(atlas, atlas.glyph(c, 24));
    if (atlas.generation() != before) {
      EXPECT_EQ(atlas.generation(), before + 1);
      current.clear();
    }
    current.push_back(r);
  }
  EXPECT_GE(atlas.generation(), 2u);
  // Only this generation's glyphs are left, each intact, and the earlier ones are gone from the
  // lookup too: asking for one rasterises it again.
  expectCleanPacking(atlas, current);
  atlas.clearDirty();
  atlas.glyph(U'A', 24);
  EXPECT_TRUE(atlas.dirty());
}

TEST(GlyphAtlas, AGlyphLargerThanTheAtlasDrawsNothingAndKeepsTheRest) {
  auto font = testing::loadDejaVuSans();
  GlyphAtlas atlas(*font, 64);
  const GlyphAtlas::Glyph& small = atlas.glyph(U'x', 12);
  const GlyphAtlas::Glyph& huge = atlas.glyph(U'W', 200);
  EXPECT_EQ(huge.width, 0);
  EXPECT_GT(huge.advance, 100);
  EXPECT_EQ(atlas.generation(), 0u);
  EXPECT_GT(maxInside(atlas, pixelsOf(atlas, small)), 128);
}

} // namespace
} // namespace kalimba
