#pragma once

#include <cstdint>
#include <unordered_map>
#include <vector>

#include "platform/render/text/font.h"

namespace kalimba {

// Glyphs rasterised (8-bit coverage, light hinting) at the pixel size they are drawn at, packed
// into one square single-channel atlas: shelves of glyphs with a 1-pixel gap between neighbours,
// so linear filtering at a glyph's edge reads no other glyph. A glyph is rasterised once per
// (codepoint, pixel size). When the atlas is full it starts over: cleared, generation() + 1, and
// callers re-lay their text. Main thread only.
class GlyphAtlas {
public:
  static constexpr int kMinPixelSize = 4;
  static constexpr int kMaxPixelSize = 256;
  static int clampPixelSize(int pixelSize);

  explicit GlyphAtlas(Font& font, int size = 1024);

  struct Glyph {
    float u0, v0, u1, v1;   // atlas uv of the bitmap's top left and bottom right, v down
    int width, height;      // bitmap pixels; 0 for a glyph with no ink
    int bearingX, bearingY; // from the pen on the baseline to the bitmap's left and top
    float advance;          // pen advance, pixels
  };
  // Missing glyphs give the face's .notdef; sizes are clamped to kMinPixelSize..kMaxPixelSize.
  // The reference stays valid until generation() changes. Allocates nothing for a glyph already
  // in the atlas.
  const Glyph& glyph(char32_t codepoint, int pixelSize);

  int size() const { return size_; }
  const std::uint8_t* pixels() const { return pixels_.data(); } // size*size bytes, row 0 first
  // Set when pixels changed (glyphs added, or a start over) since the last clearDirty: the
  // renderer uploads the atlas then.
  bool dirty() const { return dirty_; }
  void clearDirty() { dirty_ = false; }
  std::uint64_t generation() const { return generation_; }
  Font& font() { return font_; }

private:
  struct Shelf {
    int y, height, x;
  };
  static std::uint64_t key(char32_t codepoint, int pixelSize) {
    return (static_cast<std::uint64_t>(codepoint) << 16) | static_cast<std::uint64_t>(pixelSize);
  }
  Glyph place(const Font::Bitmap& bitmap);
  bool reserve(int width, int height, int& x, int& y);
  void startOver();

  Font& font_;
  int size_;
  std::vector<std::uint8_t> pixels_;
  std::unordered_map<std::uint64_t, Glyph> glyphs_;
  std::vector<Shelf> shelves_;
  bool dirty_ = false;
  std::uint64_t generation_ = 0;
};

} // namespace kalimba
