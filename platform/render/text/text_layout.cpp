#include "platform/render/text/text_layout.h"

#include <cmath>

#include "platform/render/text/utf8.h"

namespace kalimba {

namespace {

// Appends the line's quads with the pen starting at 0 and returns the advance width.
float layLine(GlyphAtlas& atlas, std::string_view utf8, int pixelSize, float dy,
              std::vector<GlyphQuad>& out) {
  Font& font = atlas.font();
  float pen = 0;
  char32_t previous = 0;
  for (std::size_t offset = 0; offset < utf8.size();) {
    const char32_t cp = decodeUtf8(utf8, offset);
    if (previous != 0)
      pen += font.kerning(previous, cp, pixelSize);
    const GlyphAtlas::Glyph& g = atlas.glyph(cp, pixelSize);
    if (g.width > 0 && g.height > 0) {
      const float x0 = std::round(pen) + static_cast<float>(g.bearingX);
      const float y1 = dy + static_cast<float>(g.bearingY);
      out.push_back({x0, y1 - static_cast<float>(g.height), x0 + static_cast<float>(g.width), y1,
                     g.u0, g.v1, g.u1, g.v0});
    }
    pen += g.advance;
    previous = cp;
  }
  return pen;
}

} // namespace

float layoutText(GlyphAtlas& atlas, std::string_view utf8, int pixelSize, TextAlign align,
                 std::vector<GlyphQuad>& out) {
  return layoutText(atlas, utf8, pixelSize, align, TextVAlign::Baseline, out);
}

float layoutText(GlyphAtlas& atlas, std::string_view utf8, int pixelSize, TextAlign align,
                 TextVAlign valign, std::vector<GlyphQuad>& out) {
  pixelSize = GlyphAtlas::clampPixelSize(pixelSize);
  const float dy = valign == TextVAlign::CapCenter
                       ? -std::round(atlas.font().metrics(pixelSize).capHeight / 2)
                       : 0.0f;
  const std::size_t first = out.size();
  const std::uint64_t generation = atlas.generation();
  float width = layLine(atlas, utf8, pixelSize, dy, out);
  // Lay the line again if the atlas started over during it: the quads before the start over
  // point at places the new generation reuses. A line whose glyphs cannot share the atlas at
  // all starts it over again; its first glyphs then draw blank or wrong, but in bounds.
  if (atlas.generation() != generation) {
    out.resize(first);
    width = layLine(atlas, utf8, pixelSize, dy, out);
  }

  float shift = 0;
  if (align == TextAlign::Center)
    shift = -std::round(width / 2);
  else if (align == TextAlign::Right)
    shift = -std::round(width);
  for (std::size_t i = first; i < out.size(); ++i) {
    out[i].x0 += shift;
    out[i].x1 += shift;
  }
  return width;
}

} // namespace kalimba
