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
}

void UiBatch::quad(float x0, float y0, float x1, float y1, float u0, float v0, float u1, float v1,
                   Color c, float mode, unsigned texture) {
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

void UiBatch::build(const UiDrawList& list, UiBatchSource& source) {
  vertices_.clear();
  runs_.clear();
  textInk_.assign(list.texts.size(), Rect{});
  for (const UiDrawItem& item : list.order) {
    if (item.kind == UiDrawItem::Quad) {
      const UiDrawQuad& q = list.quads[item.index];
      const Rect& r = q.rect;
      if (q.image.empty()) {
        quad(r.x, r.y, r.xMax(), r.yMax(), 0, 0, 0, 0, q.color, kFlat, 0);
        continue;
      }
      const unsigned texture = source.imageTexture(q.image);
      if (!texture)
        continue;
      const int frames = std::max(1, q.frames);
      const float cell = 1.0f / static_cast<float>(frames);
      const float u0 = static_cast<float>(std::clamp(q.frame, 0, frames - 1)) * cell;
      // Row 0 of the sheet is its top: the quad's bottom takes v = 1.
      quad(r.x, r.y, r.xMax(), r.yMax(), u0, 1, u0 + cell, 0, q.color, kImage, texture);
      continue;
    }
    const UiDrawText& t = list.texts[item.index];
    const int em = source.emForCap(t.pixelSize);
    const std::string_view text = list.text(t);
    const float width = source.layoutLine(text, em, t.align, glyphs_);
    const float x = std::round(t.anchor.x), y = std::round(t.anchor.y);
    float inkX0 = 0, inkY0 = 0, inkX1 = 0, inkY1 = 0;
    for (std::size_t i = 0; i < glyphs_.size(); ++i) {
      const UiGlyph& g = glyphs_[i];
      quad(x + g.x0, y + g.y0, x + g.x1, y + g.y1, g.u0, g.v0, g.u1, g.v1, t.color, kText, 0);
      inkX0 = i == 0 ? x + g.x0 : std::min(inkX0, x + g.x0);
      inkY0 = i == 0 ? y + g.y0 : std::min(inkY0, y + g.y0);
      inkX1 = i == 0 ? x + g.x1 : std::max(inkX1, x + g.x1);
      inkY1 = i == 0 ? y + g.y1 : std::max(inkY1, y + g.y1);
    }
    if (!glyphs_.empty())
      textInk_[item.index] = {inkX0, inkY0, inkX1 - inkX0, inkY1 - inkY0};
    if (t.caret < 0)
      continue;
    const auto caret = std::min<std::size_t>(static_cast<std::size_t>(t.caret), text.size());
    const float before = source.layoutLine(text.substr(0, caret), em, UiTextAlign::Left, glyphs_);
    const float start = t.align == UiTextAlign::Left    ? 0
                        : t.align == UiTextAlign::Right ? -width
                                                        : -width * 0.5f;
    const float cx = std::round(x + start + before);
    const UiBatchSource::LineMetrics m = source.lineMetrics(em);
    quad(cx, y + m.descender, cx + std::max(1.0f, std::round(static_cast<float>(em) / 16)),
         y + m.ascender, 0, 0, 0, 0, t.color, kFlat, 0);
  }
}

} // namespace kalimba
