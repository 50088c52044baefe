/*
 * Turns a UI draw list into one vertex array and a list of runs, each a stretch of vertices
 * sharing a texture. build() walks the list in draw order and sends images, flat fills, glyphs,
 * selection bands and carets through quad(). The source supplies textures, line layouts and
 * metrics. The current line's glyphs sit in glyphs_, which the fitting helpers read or refill, so
 * the order of layout calls matters. For each text build() also records its ink rectangle and the
 * text really drawn, which stay valid until the next build.
 */
#include "platform/ui/ui_batch.h"

#include <algorithm>
#include <cmath>
#include <iterator>

#include "platform/ui/ui_draw_list.h"

namespace kalimba {

UiBatch::UiBatch() {
  vertices_.reserve(static_cast<std::size_t>(kFloatsPerVertex) * 6 * 1024);
  runs_.reserve(64);
  glyphs_.reserve(256);
  shortened_.reserve(256);
  shortenedBytes_.reserve(1024);
}

void UiBatch::quad(float x0, float y0, float x1, float y1, float u0, float v0, float u1, float v1,
                   Color c, float mode, unsigned texture) {
  // Only the last run can grow, which keeps the draw order. Text and flat fills both use texture 0
  // and differ by mode, so they share a run: two flat quads and then an image give runs of 12 and
  // 6 vertices.
  if (runs_.empty() || runs_.back().texture != texture)
    runs_.push_back({texture, static_cast<std::uint32_t>(vertices_.size() / kFloatsPerVertex), 0});
  const float corners[6][4] = {{x0, y0, u0, v0}, {x1, y0, u1, v0}, {x1, y1, u1, v1},
                               {x0, y0, u0, v0}, {x1, y1, u1, v1}, {x0, y1, u0, v1}};
  for (const auto& v : corners) {
    const float vertex[kFloatsPerVertex] = {v[0], v[1], v[2], v[3], c.r, c.g, c.b, c.a, mode};
    vertices_.insert(vertices_.end(), std::begin(vertex), std::end(vertex));
  }
  runs_.back().count += 6;
}

// Looks at the horizontal extent only, with half a unit of slack: a box from 10 to 50 accepts ink
// from 9.5 to 50.5. A line without glyphs fits.
bool UiBatch::fits(float x, const Rect& box) const {
  for (const UiGlyph& g : glyphs_)
    if (x + g.x0 < box.xMin() - 0.5f || x + g.x1 > box.xMax() + 0.5f)
      return false;
  return true;
}

// A glyph can reach past the pen's start (a T's bar, left of its advance): moved in by whole
// pixels, the ink starts at the edge a text is aligned to, rather than over it, which no
// shortening would mend.
float UiBatch::clearOfEdge(float x, const UiDrawText& t) const {
  if (glyphs_.empty() || t.align == UiTextAlign::Center)
    return x;
  float left = glyphs_.front().x0, right = glyphs_.front().x1;
  for (const UiGlyph& g : glyphs_) {
    left = std::min(left, g.x0);
    right = std::max(right, g.x1);
  }
  // With the box edge and x at 10 and the leftmost ink at -1.25, x moves by ceil(1.25) = 2 to 12,
  // and the ink starts at 10.75.
  if (t.align == UiTextAlign::Left && x + left < t.box.xMin())
    return x + std::ceil(t.box.xMin() - (x + left));
  if (t.align == UiTextAlign::Right && x + right > t.box.xMax())
    return x - std::ceil(x + right - t.box.xMax());
  return x;
}

// Characters come off the end, whole, until the rest and an ellipsis fit; at worst the
// ellipsis alone, or nothing.
std::string_view UiBatch::shortened(std::string_view text, int em, const UiDrawText& t, float x,
                                    UiBatchSource& source) {
  static constexpr std::string_view kEllipsis = "\xE2\x80\xA6";
  std::size_t keep = text.size();
  while (keep > 0) {
    // Bytes of the form 10xxxxxx continue a UTF-8 character, so the cut moves back to a lead byte:
    // a two-byte letter goes as a whole.
    do
      --keep;
    while (keep > 0 && (static_cast<unsigned char>(text[keep]) & 0xC0) == 0x80);
    std::size_t end = keep;
    // Spaces before the cut go too, so "Play now" can become "Play" with the ellipsis directly
    // after it.
    while (end > 0 && text[end - 1] == ' ')
      --end;
    shortened_.assign(text.substr(0, end));
    shortened_ += kEllipsis;
    source.layoutLine(shortened_, em, t.align, glyphs_);
    if (fits(x, t.box))
      return shortened_;
  }
  // Reached when the text is empty or no attempt fitted. If nothing is returned, glyphs_ still
  // holds the ellipsis, so the caller has to lay out the result again.
  source.layoutLine(kEllipsis, em, t.align, glyphs_);
  return fits(x, t.box) ? kEllipsis : std::string_view{};
}

// The list must be the one last built, since an unshortened text is read from its bytes. An index
// past the end gives an empty view.
std::string_view UiBatch::drawnText(const UiDrawList& list, std::size_t text) const {
  if (text >= textDrawn_.size())
    return {};
  const Drawn& d = textDrawn_[text];
  return std::string_view(d.shortened ? shortenedBytes_ : list.textBytes).substr(d.first, d.length);
}

// Gives the x of a byte offset into the text by measuring what precedes it. With x = 200, width 80
// and 30 before the offset, the result is 230 for left, 150 for right and 190 for centre
// alignment.
float UiBatch::offsetX(const UiDrawText& t, std::string_view text, int offset, int em, float x,
                       float width, UiBatchSource& source) {
  const auto at = std::min<std::size_t>(static_cast<std::size_t>(offset), text.size());
  // Laid out into scratch_, because glyphs_ holds the line that build() is about to draw.
  const float before = source.layoutLine(text.substr(0, at), em, UiTextAlign::Left, scratch_);
  const float start = t.align == UiTextAlign::Left    ? 0
                      : t.align == UiTextAlign::Right ? -width
                                                      : -width * 0.5f;
  return std::round(x + start + before);
}

// The selected text's band, behind its glyphs, from the line's descender to its ascender.
void UiBatch::selection(const UiDrawText& t, std::string_view text, int em, float x, float y,
                        float width, UiBatchSource& source) {
  // The selection may run either way from the caret, hence the min and max below.
  const float a = offsetX(t, text, t.selectionEnd, em, x, width, source);
  const float b = offsetX(t, text, t.caret, em, x, width, source);
  const UiBatchSource::LineMetrics m = source.lineMetrics(em);
  Color band = kSelectionBand;
  band.a *= t.color.a;
  quad(std::min(a, b), y + m.descender, std::max(a, b), y + m.ascender, 0, 0, 0, 0, band, kFlat, 0);
}

void UiBatch::build(const UiDrawList& list, UiBatchSource& source) {
  vertices_.clear();
  runs_.clear();
  shortenedBytes_.clear();
  // One slot per text, found by the text's index in the list; a text that the order never names
  // keeps empty entries.
  textInk_.assign(list.texts.size(), Rect{});
  textDrawn_.assign(list.texts.size(), Drawn{});
  for (const UiDrawItem& item : list.order) {
    if (item.kind == UiDrawItem::Quad) {
      const UiDrawQuad& q = list.quads[item.index];
      const Rect& r = q.rect;
      if (q.image.empty()) {
        quad(r.x, r.y, r.xMax(), r.yMax(), 0, 0, 0, 0, q.color, kFlat, 0);
        continue;
      }
      // An image whose texture is 0 is left out; 0 is the value that text and flat quads pass.
      const unsigned texture = source.imageTexture(q.image);
      if (!texture)
        continue;
      // Frames lie side by side: frame 2 of 4 takes u from 0.5 to 0.75. An index out of range
      // shows the nearest end frame.
      const int frames = std::max(1, q.frames);
      const float cell = 1.0f / static_cast<float>(frames);
      const float u0 = static_cast<float>(std::clamp(q.frame, 0, frames - 1)) * cell;
      // Row 0 of the sheet is its top: the quad's bottom takes v = 1.
      quad(r.x, r.y, r.xMax(), r.yMax(), u0, 1, u0 + cell, 0, q.color, kImage, texture);
      continue;
    }
    const UiDrawText& t = list.texts[item.index];
    const int em = source.emForCap(t.pixelSize);
    float x = std::round(t.anchor.x);
    const float y = std::round(t.anchor.y);
    std::string_view text = list.text(t);
    float width = source.layoutLine(text, em, t.align, glyphs_);
    // A text with a caret is neither moved nor shortened, so its byte offsets keep matching the
    // full string. A box without width sets no limit.
    if (t.caret < 0 && t.box.width > 0)
      x = clearOfEdge(x, t);
    if (t.caret < 0 && t.box.width > 0 && !fits(x, t.box)) {
      text = shortened(text, em, t, x, source);
      width = source.layoutLine(text, em, t.align, glyphs_);
      // The shortened text lives until the next one is: keep a copy for the report.
      textDrawn_[item.index] = {true, static_cast<std::uint32_t>(shortenedBytes_.size()),
                                static_cast<std::uint32_t>(text.size())};
      shortenedBytes_ += text;
    } else {
      textDrawn_[item.index] = {false, t.first, t.length};
    }
    // Drawn before the glyphs so that the band lies behind them.
    if (t.caret >= 0 && t.selectionEnd >= 0)
      selection(t, text, em, x, y, width, source);
    float inkX0 = 0, inkY0 = 0, inkX1 = 0, inkY1 = 0;
    for (std::size_t i = 0; i < glyphs_.size(); ++i) {
      const UiGlyph& g = glyphs_[i];
      quad(x + g.x0, y + g.y0, x + g.x1, y + g.y1, g.u0, g.v0, g.u1, g.v1, t.color, kText, 0);
      // The first glyph seeds the bounds; starting from 0 would stretch the ink to the origin.
      inkX0 = i == 0 ? x + g.x0 : std::min(inkX0, x + g.x0);
      inkY0 = i == 0 ? y + g.y0 : std::min(inkY0, y + g.y0);
      inkX1 = i == 0 ? x + g.x1 : std::max(inkX1, x + g.x1);
      inkY1 = i == 0 ? y + g.y1 : std::max(inkY1, y + g.y1);
    }
    if (!glyphs_.empty())
      textInk_[item.index] = {inkX0, inkY0, inkX1 - inkX0, inkY1 - inkY0};
    if (t.caret < 0)
      continue;
    const float cx = offsetX(t, text, t.caret, em, x, width, source);
    const UiBatchSource::LineMetrics m = source.lineMetrics(em);
    // The caret is a sixteenth of the em wide but at least 1: an em of 48 gives 3, an em of 10
    // gives 1.
    quad(cx, y + m.descender, cx + std::max(1.0f, std::round(static_cast<float>(em) / 16)),
         y + m.ascender, 0, 0, 0, 0, t.color, kFlat, 0);
  }
}

} // namespace kalimba
