#pragma once

#include <string_view>
#include <vector>

#include "platform/render/text/glyph_atlas.h"

namespace kalimba {

enum class TextAlign { Left, Center, Right };
// Baseline: the baseline at y = 0. CapCenter: capital letters centred on y = 0 (a tine number
// centred on its spot).
enum class TextVAlign { Baseline, CapCenter };

// One glyph's rectangle, pixels relative to the anchor, y up: (x0, y0) is the bottom left and
// (x1, y1) the top right. Each corner takes the uv of the same index: (u0, v0) goes with (x0, y0),
// so v0 is the bitmap's bottom row in the atlas (v down) and v1 its top.
struct GlyphQuad {
  float x0, y0, x1, y1;
  float u0, v0, u1, v1;
};

// Lays out one line of UTF-8 (invalid bytes become U+FFFD, no throw) at `pixelSize` (clamped as
// the atlas does), aligned horizontally on the anchor (Left: starts at 0, Center: centred, Right:
// ends at 0), with kerning; appends a quad per glyph with ink to `out` (the caller clears it) and
// returns the line's advance width. Quads sit on whole pixels from the anchor, so text drawn at
// a whole-pixel anchor samples the atlas texel for texel. Should the atlas start over during the
// line, the line is laid again so that every quad reads the current generation. Once the glyphs
// are in the atlas and `out` has capacity, it allocates nothing. Main thread only.
float layoutText(GlyphAtlas& atlas, std::string_view utf8, int pixelSize, TextAlign align,
                 std::vector<GlyphQuad>& out);
float layoutText(GlyphAtlas& atlas, std::string_view utf8, int pixelSize, TextAlign align,
                 TextVAlign valign, std::vector<GlyphQuad>& out);

} // namespace kalimba
