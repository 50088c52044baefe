#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/math/color.h"
#include "platform/math/rect.h"
#include "platform/ui/ui_text_align.h"

namespace kalimba {

class UiDrawList;
struct UiDrawText;

// One glyph's rectangle in pixels from the text's anchor, y up, with its atlas coordinates:
// (u0, v0) goes with the bottom left (x0, y0), (u1, v1) with the top right.
struct UiGlyph {
  float x0, y0, x1, y1;
  float u0, v0, u1, v1;
};

// What a UI batch needs from whoever draws it: text laid out in its glyph atlas and the
// textures of sprite sheets. The renderer fills it; tests fake it.
class UiBatchSource {
public:
  struct LineMetrics {
    float ascender = 0, descender = 0; // pixels above (below, negative) the baseline
  };
  virtual ~UiBatchSource() = default;
  // The em size at which capital letters are `capPixels` tall.
  virtual int emForCap(int capPixels) = 0;
  // Replaces `out` with the glyphs of one line at em size `em`, aligned on x = 0 as `align`
  // says, on the baseline y = 0; returns the line's advance width.
  virtual float layoutLine(std::string_view utf8, int em, UiTextAlign align,
                           std::vector<UiGlyph>& out) = 0;
  virtual LineMetrics lineMetrics(int em) = 0;
  // The texture of a sprite sheet, or 0 when it cannot be drawn (its quads are left out).
  virtual unsigned imageTexture(std::string_view image) = 0;
};

// The UI of one frame as triangles for the renderer to upload and draw, in draw order: flat
// quads, sprite cells and text, with one run per stretch of triangles that share a texture.
// Each vertex is 9 floats: x, y (pixels, origin bottom left), u, v, r, g, b, a, and the mode
// (kFlat, kImage: the run's texture, kText: coverage from the glyph atlas). No allocation once
// the buffers have grown to a frame's worth. Main thread only.
class UiBatch {
public:
  static constexpr int kFloatsPerVertex = 9;
  static constexpr float kFlat = 0, kImage = 1, kText = 2;
  static constexpr Color kSelectionBand{0.2f, 0.45f, 0.9f, 0.6f};
  struct Run {
    unsigned texture;           // 0: flat colour and text
    std::uint32_t first, count; // vertices
  };

  UiBatch();
  // Replaces the batch with the triangles of `list`. A text's anchor is rounded to whole pixels
  // so glyphs sample the atlas texel for texel; a focused input's caret is a bar one sixteenth
  // of an em wide (at least a pixel) from the descender to the ascender, and its selected text
  // sits on a band of kSelectionBand the same height. A text wider than its
  // box (when it has one, and no caret) is shortened with an ellipsis until its glyphs fit.
  void build(const UiDrawList& list, UiBatchSource& source);

  const std::vector<float>& vertices() const { return vertices_; }
  const std::vector<Run>& runs() const { return runs_; }
  // For each text of the list built from, in its order: the box of the glyph quads drawn for it
  // (the caret left out); empty (zero size) for a text that drew no glyph.
  const std::vector<Rect>& textInk() const { return textInk_; }
  // The text drawn for text `text` of `list` (the list built from): its own, or as shortened.
  std::string_view drawnText(const UiDrawList& list, std::size_t text) const;

private:
  void quad(float x0, float y0, float x1, float y1, float u0, float v0, float u1, float v1, Color c,
            float mode, unsigned texture);

  // Pixel x of byte `offset` of a text laid out at x, `width` wide.
  float offsetX(const UiDrawText& t, std::string_view text, int offset, int em, float x,
                float width, UiBatchSource& source);
  void selection(const UiDrawText& t, std::string_view text, int em, float x, float y, float width,
                 UiBatchSource& source);
  // The pen's x, moved in so the glyphs laid out last do not reach past the edge of the box
  // that the text is aligned to.
  float clearOfEdge(float x, const UiDrawText& t) const;
  // Whether the glyphs laid out last, at x, stay within the box's width.
  bool fits(float x, const Rect& box) const;
  std::string_view shortened(std::string_view text, int em, const UiDrawText& t, float x,
                             UiBatchSource& source);

  std::vector<float> vertices_;
  std::vector<Run> runs_;
  std::vector<UiGlyph> glyphs_;
  std::vector<UiGlyph> scratch_; // prefixes measured while glyphs_ holds the line
  std::vector<Rect> textInk_;
  std::string shortened_;
  struct Drawn {
    bool shortened = false; // in shortenedBytes_, else in the list's textBytes
    std::uint32_t first = 0, length = 0;
  };
  std::vector<Drawn> textDrawn_;
  std::string shortenedBytes_;
};

} // namespace kalimba
