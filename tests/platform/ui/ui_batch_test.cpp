// The UI's triangles as the renderer uploads them, built from a draw list without a GL context.

#include "platform/ui/ui_batch.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "platform/ui/ui_draw_list.h"

namespace kalimba {
namespace {

// Glyphs 8 x 12 pixels on a 10-pixel advance; glyph i of a line has u from i to i + 1, so a test
// can tell which glyph a quad is. Two sheets can be drawn, "a.png" and "b.png".
class FakeSource final : public UiBatchSource {
public:
  int emForCap(int capPixels) override { return capPixels * 2; }
  float layoutLine(std::string_view utf8, int, UiTextAlign align,
                   std::vector<UiGlyph>& out) override {
    out.clear();
    const float width = 10.0f * static_cast<float>(utf8.size());
    const float start = align == UiTextAlign::Left    ? 0
                        : align == UiTextAlign::Right ? -width
                                                      : -width / 2;
    for (std::size_t i = 0; i < utf8.size(); ++i) {
      const float x = start + 10.0f * static_cast<float>(i), u = static_cast<float>(i);
      out.push_back({x, 0, x + 8, 12, u, 0, u + 1, 1});
    }
    return width;
  }
  LineMetrics lineMetrics(int) override { return {15, -4}; }
  unsigned imageTexture(std::string_view image) override {
    return image == "a.png" ? 7 : image == "b.png" ? 9 : 0;
  }
};

struct Vertex {
  float x, y, u, v, r, g, b, a, mode;
};

Vertex vertexAt(const UiBatch& batch, std::size_t i) {
  const float* f = batch.vertices().data() + i * UiBatch::kFloatsPerVertex;
  return {f[0], f[1], f[2], f[3], f[4], f[5], f[6], f[7], f[8]};
}

std::size_t vertexCount(const UiBatch& batch) {
  return batch.vertices().size() / UiBatch::kFloatsPerVertex;
}

void addQuad(UiDrawList& list, Rect rect, Color color, std::string_view image = {}, int frame = 0,
             int frames = 1) {
  list.order.push_back({UiDrawItem::Quad, static_cast<std::uint32_t>(list.quads.size())});
  list.quads.push_back({rect, color, image, frame, frames});
}

void addText(UiDrawList& list, std::string_view text, Vector2 anchor, UiTextAlign align,
             int caret = -1) {
  UiDrawText t;
  t.anchor = anchor;
  t.pixelSize = 20;
  t.align = align;
  t.color = Color(1, 1, 1, 0.5f);
  t.first = static_cast<std::uint32_t>(list.textBytes.size());
  t.length = static_cast<std::uint32_t>(text.size());
  t.caret = caret;
  list.textBytes += text;
  list.order.push_back({UiDrawItem::Text, static_cast<std::uint32_t>(list.texts.size())});
  list.texts.push_back(t);
}

TEST(UiBatch, AFlatQuadIsTwoTrianglesOfItsCornersInItsColour) {
  UiDrawList list;
  addQuad(list, Rect{10, 20, 30, 40}, Color(0.25f, 0.5f, 0.75f, 0.5f));
  FakeSource source;
  UiBatch batch;
  batch.build(list, source);

  ASSERT_EQ(vertexCount(batch), 6u);
  // Bottom left, bottom right, top right; bottom left, top right, top left.
  const float corners[6][2] = {{10, 20}, {40, 20}, {40, 60}, {10, 20}, {40, 60}, {10, 60}};
  for (std::size_t i = 0; i < 6; ++i) {
    const Vertex v = vertexAt(batch, i);
    EXPECT_EQ(v.x, corners[i][0]) << i;
    EXPECT_EQ(v.y, corners[i][1]) << i;
    EXPECT_EQ(v.r, 0.25f);
    EXPECT_EQ(v.a, 0.5f);
    EXPECT_EQ(v.mode, UiBatch::kFlat);
  }
  ASSERT_EQ(batch.runs().size(), 1u);
  EXPECT_EQ(batch.runs()[0].texture, 0u);
  EXPECT_EQ(batch.runs()[0].count, 6u);
}

TEST(UiBatch, SpriteCellsTakeTheirSheetsTextureAndASheetThatCannotBeDrawnIsLeftOut) {
  UiDrawList list;
  addQuad(list, Rect{0, 0, 10, 10}, Color(1, 0, 0, 1));
  addQuad(list, Rect{0, 0, 10, 10}, Color(1, 1, 1, 1), "a.png", 1, 4);
  addQuad(list, Rect{0, 0, 10, 10}, Color(1, 1, 1, 1), "a.png", 9, 4); // past the last cell
  addQuad(list, Rect{0, 0, 10, 10}, Color(1, 1, 1, 1), "missing.png");
  addQuad(list, Rect{0, 0, 10, 10}, Color(0, 1, 0, 1));
  addQuad(list, Rect{0, 0, 10, 10}, Color(1, 1, 1, 1), "b.png");
  FakeSource source;
  UiBatch batch;
  batch.build(list, source);

  struct Expected {
    unsigned texture;
    std::uint32_t first, count;
  };
  const Expected runs[] = {{0, 0, 6}, {7, 6, 12}, {0, 18, 6}, {9, 24, 6}};
  ASSERT_EQ(batch.runs().size(), std::size(runs));
  for (std::size_t i = 0; i < std::size(runs); ++i) {
    EXPECT_EQ(batch.runs()[i].texture, runs[i].texture) << i;
    EXPECT_EQ(batch.runs()[i].first, runs[i].first) << i;
    EXPECT_EQ(batch.runs()[i].count, runs[i].count) << i;
  }
  // Cell 1 of 4 spans u 0.25 to 0.5; the sheet's top row (v = 0) is at the quad's top.
  const Vertex bottomLeft = vertexAt(batch, 6), topRight = vertexAt(batch, 8);
  EXPECT_EQ(bottomLeft.u, 0.25f);
  EXPECT_EQ(bottomLeft.v, 1.0f);
  EXPECT_EQ(topRight.u, 0.5f);
  EXPECT_EQ(topRight.v, 0.0f);
  EXPECT_EQ(bottomLeft.mode, UiBatch::kImage);
  // A frame past the end shows the last cell.
  EXPECT_EQ(vertexAt(batch, 12).u, 0.75f);
  EXPECT_EQ(vertexAt(batch, 14).u, 1.0f);
}

TEST(UiBatch, TextGlyphsSitOnTheAnchorRoundedToWholePixelsInTheFlatRun) {
  UiDrawList list;
  addQuad(list, Rect{0, 0, 5, 5}, Color(0, 0, 0, 1));
  addText(list, "ab", Vector2(10.4f, 20.6f), UiTextAlign::Left);
  FakeSource source;
  UiBatch batch;
  batch.build(list, source);

  ASSERT_EQ(vertexCount(batch), 18u); // the quad and two glyphs
  ASSERT_EQ(batch.runs().size(), 1u);
  for (std::size_t glyph = 0; glyph < 2; ++glyph) {
    const Vertex bottomLeft = vertexAt(batch, 6 + glyph * 6);
    const Vertex topRight = vertexAt(batch, 6 + glyph * 6 + 2);
    EXPECT_EQ(bottomLeft.x, 10.0f + 10.0f * static_cast<float>(glyph));
    EXPECT_EQ(bottomLeft.y, 21.0f);
    EXPECT_EQ(topRight.x, 18.0f + 10.0f * static_cast<float>(glyph));
    EXPECT_EQ(topRight.y, 33.0f);
    EXPECT_EQ(bottomLeft.u, static_cast<float>(glyph));
    EXPECT_EQ(bottomLeft.a, 0.5f);
    EXPECT_EQ(bottomLeft.mode, UiBatch::kText);
  }
}

// The fake's glyphs are a byte each, so the ellipsis (three bytes) is three glyphs wide: in a
// 60-pixel box a text keeps what fits beside it, a space before it is dropped, and the ink box
// reported is the glyphs drawn. A text that fits, and an input showing its caret, stay whole.
TEST(UiBatch, TextWiderThanItsBoxIsShortenedWithAnEllipsisUntilItsInkFits) {
  const std::string ellipsis = "\xE2\x80\xA6";
  struct Case {
    std::string text;
    int caret;
    std::string drawn;
    float inkWidth;
  } cases[] = {
      {"abcdefghij", -1, "abc" + ellipsis, 58}, // (3 + 3) glyphs: 5 advances and one glyph
      {"ab cdefghij", -1, "ab" + ellipsis, 48},
      {"abcdef", -1, "abcdef", 58},
      {"abcdefghij", 2, "abcdefghij", 98},
  };
  for (const Case& c : cases) {
    UiDrawList list;
    addText(list, c.text, Vector2(0, 0), UiTextAlign::Left, c.caret);
    list.texts.back().box = Rect{0, -10, 60, 40};
    FakeSource source;
    UiBatch batch;
    batch.build(list, source);
    EXPECT_EQ(batch.drawnText(list, 0), c.drawn) << c.text;
    EXPECT_EQ(batch.textInk()[0].width, c.inkWidth) << c.text;
    EXPECT_EQ(batch.textInk()[0].x, 0) << c.text;
  }
}

// A first glyph reaching 1.5 pixels left of the pen (as a T's bar does) moves the text in by 2
// whole pixels, and the text is drawn whole: shortening it would not move that glyph.
TEST(UiBatch, AGlyphPastTheAlignedEdgeMovesTheTextInInsteadOfShorteningIt) {
  class Overhanging final : public UiBatchSource {
  public:
    FakeSource plain;
    int emForCap(int cap) override { return plain.emForCap(cap); }
    float layoutLine(std::string_view utf8, int em, UiTextAlign align,
                     std::vector<UiGlyph>& out) override {
      const float width = plain.layoutLine(utf8, em, align, out);
      if (!out.empty())
        out.front().x0 -= 1.5f;
      return width;
    }
    LineMetrics lineMetrics(int em) override { return plain.lineMetrics(em); }
    unsigned imageTexture(std::string_view image) override { return plain.imageTexture(image); }
  } source;
  UiDrawList list;
  addText(list, "Tab", Vector2(100, 0), UiTextAlign::Left);
  list.texts.back().box = Rect{100, -10, 200, 40};
  UiBatch batch;
  batch.build(list, source);
  EXPECT_EQ(batch.drawnText(list, 0), "Tab");
  EXPECT_EQ(batch.textInk()[0].x, 100.5f);
}

TEST(UiBatch, AFocusedInputsCaretIsABarAfterTheTextBeforeIt) {
  // "abc" is 30 pixels wide; the caret after "a" is 10 pixels from the line's start. The em is
  // 40 (cap 20), so the bar is round(40 / 16) = 3 pixels wide, from the descender to the
  // ascender.
  struct Case {
    UiTextAlign align;
    int caret;
    float x; // the bar's left edge
  };
  const Case cases[] = {
      {UiTextAlign::Left, 1, 110},
      {UiTextAlign::Right, 1, 80},
      {UiTextAlign::Center, 1, 95},
      {UiTextAlign::Left, 0, 100},
      {UiTextAlign::Left, 3, 130},
      {UiTextAlign::Left, 99, 130}, // past the end: after the last byte
  };
  for (const Case& c : cases) {
    UiDrawList list;
    addText(list, "abc", Vector2(100, 50), c.align, c.caret);
    FakeSource source;
    UiBatch batch;
    batch.build(list, source);
    ASSERT_EQ(vertexCount(batch), 24u) << c.caret; // three glyphs and the bar
    const Vertex bottomLeft = vertexAt(batch, 18), topRight = vertexAt(batch, 20);
    EXPECT_EQ(bottomLeft.x, c.x) << static_cast<int>(c.align) << " " << c.caret;
    EXPECT_EQ(topRight.x, c.x + 3);
    EXPECT_EQ(bottomLeft.y, 46.0f);
    EXPECT_EQ(topRight.y, 65.0f);
    EXPECT_EQ(bottomLeft.mode, UiBatch::kFlat);
  }
}

TEST(UiBatch, SelectedTextSitsOnABandBehindItsGlyphs) {
  // "abcd" at x 100, left aligned: bytes 1 to 3 span x 110 to 130, whichever end the caret is.
  for (const auto& [caret, other] : {std::pair{3, 1}, std::pair{1, 3}}) {
    UiDrawList list;
    addText(list, "abcd", Vector2(100, 50), UiTextAlign::Left, caret);
    list.texts[0].selectionEnd = other;
    FakeSource source;
    UiBatch batch;
    batch.build(list, source);
    ASSERT_EQ(vertexCount(batch), 36u) << caret; // the band, four glyphs and the caret
    const Vertex bottomLeft = vertexAt(batch, 0), topRight = vertexAt(batch, 2);
    EXPECT_EQ(bottomLeft.x, 110.0f);
    EXPECT_EQ(topRight.x, 130.0f);
    EXPECT_EQ(bottomLeft.y, 46.0f);
    EXPECT_EQ(topRight.y, 65.0f);
    EXPECT_EQ(bottomLeft.mode, UiBatch::kFlat);
    EXPECT_EQ(bottomLeft.a, UiBatch::kSelectionBand.a * 0.5f) << "faded with its text";
    EXPECT_EQ(vertexAt(batch, 6).mode, UiBatch::kText) << "the glyphs after it, on top";
  }
}

TEST(UiBatch, BuildingAgainReplacesTheLastFrame) {
  UiDrawList list;
  addQuad(list, Rect{0, 0, 5, 5}, Color(0, 0, 0, 1));
  addQuad(list, Rect{0, 0, 5, 5}, Color(1, 1, 1, 1), "a.png");
  FakeSource source;
  UiBatch batch;
  batch.build(list, source);
  list.clear();
  addText(list, "", Vector2(0, 0), UiTextAlign::Left);
  batch.build(list, source);
  EXPECT_TRUE(batch.vertices().empty());
  EXPECT_TRUE(batch.runs().empty());
}

} // namespace
} // namespace kalimba
