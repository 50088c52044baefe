#include "platform/render/text/glyph_atlas.h"

#include <algorithm>
#include <cstring>

namespace kalimba {

namespace {
constexpr int kGap = 1;
// A shelf takes a glyph up to this much shorter than itself, so that small glyphs do not each
// open a shelf but a run of small ones does not fill the tall shelves either.
constexpr float kShelfFit = 0.7f;
} // namespace

int GlyphAtlas::clampPixelSize(int pixelSize) {
  return std::clamp(pixelSize, kMinPixelSize, kMaxPixelSize);
}

GlyphAtlas::GlyphAtlas(Font& font, int size)
    : font_(font), size_(std::max(size, 1)),
      pixels_(static_cast<std::size_t>(size_) * static_cast<std::size_t>(size_), 0) {}

const GlyphAtlas::Glyph& GlyphAtlas::glyph(char32_t codepoint, int pixelSize) {
  pixelSize = clampPixelSize(pixelSize);
  const std::uint64_t k = key(codepoint, pixelSize);
  if (auto it = glyphs_.find(k); it != glyphs_.end())
    return it->second;

  Font::Bitmap bitmap;
  Glyph g{};
  if (font_.rasterise(codepoint, pixelSize, bitmap))
    g = place(bitmap);
  return glyphs_.emplace(k, g).first->second;
}

GlyphAtlas::Glyph GlyphAtlas::place(const Font::Bitmap& bitmap) {
  Glyph g{};
  g.bearingX = bitmap.bearingX;
  g.bearingY = bitmap.bearingY;
  g.advance = bitmap.advance;
  const int w = bitmap.width, h = bitmap.height;
  // A glyph that could not fit even an empty atlas is drawn as nothing rather than clearing
  // every other glyph for no gain.
  if (w <= 0 || h <= 0 || w > size_ || h > size_)
    return g;
  int x = 0, y = 0;
  if (!reserve(w, h, x, y)) {
    startOver();
    reserve(w, h, x, y);
  }
  for (int row = 0; row < h; ++row)
    std::memcpy(pixels_.data() + static_cast<std::size_t>(y + row) * size_ + x,
                bitmap.coverage + static_cast<std::size_t>(row) * w, static_cast<std::size_t>(w));
  const float inv = 1.0f / static_cast<float>(size_);
  g.u0 = static_cast<float>(x) * inv;
  g.v0 = static_cast<float>(y) * inv;
  g.u1 = static_cast<float>(x + w) * inv;
  g.v1 = static_cast<float>(y + h) * inv;
  g.width = w;
  g.height = h;
  dirty_ = true;
  return g;
}

// Finds room for a w x h bitmap: the shortest shelf that fits it snugly; else the last shelf,
// grown a little, since nothing lies below it yet; else a new shelf below the last; else any
// shelf tall enough. The gap goes right of and below each glyph; the atlas edge needs none.
bool GlyphAtlas::reserve(int w, int h, int& x, int& y) {
  const auto snug = [](int shorter, int taller) {
    return static_cast<float>(shorter) >= kShelfFit * static_cast<float>(taller);
  };
  const auto shortestWith = [&](bool snugOnly) {
    Shelf* best = nullptr;
    for (Shelf& s : shelves_)
      if (h <= s.height && (!snugOnly || snug(h, s.height)) && s.x + w <= size_ &&
          (!best || s.height < best->height))
        best = &s;
    return best;
  };
  Shelf* shelf = shortestWith(true);
  if (!shelf && !shelves_.empty()) {
    Shelf& last = shelves_.back();
    if (h > last.height && snug(last.height, h) && last.x + w <= size_ && last.y + h <= size_) {
      last.height = h;
      shelf = &last;
    }
  }
  if (!shelf) {
    const int top = shelves_.empty() ? 0 : shelves_.back().y + shelves_.back().height + kGap;
    if (top + h <= size_) {
      shelves_.push_back({top, h, 0});
      shelf = &shelves_.back();
    } else {
      shelf = shortestWith(false);
    }
  }
  if (!shelf)
    return false;
  x = shelf->x;
  y = shelf->y;
  shelf->x += w + kGap;
  return true;
}

void GlyphAtlas::startOver() {
  std::fill(pixels_.begin(), pixels_.end(), std::uint8_t{0});
  glyphs_.clear();
  shelves_.clear();
  ++generation_;
  dirty_ = true;
}

} // namespace kalimba
