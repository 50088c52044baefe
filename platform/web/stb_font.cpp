// The text face in the browser: the same Font, rasterised by stb_truetype (no FreeType build
// there). The font file is part of the page's files.
#include "platform/render/text/font.h"

#define STB_TRUETYPE_IMPLEMENTATION
#define STBTT_STATIC
#include <stb/stb_truetype.h>

#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>

namespace kalimba {

// The font data in bytes must stay unchanged and in place while info is used: stb_truetype keeps a
// pointer into it and reads tables from it on later calls. The vertical measures are in font
// units, and callers turn them into pixels through scale.
struct Font::Face {
  std::filesystem::path path;
  std::vector<unsigned char> bytes;
  stbtt_fontinfo info{};
  int ascent = 0, descent = 0, lineGap = 0, capHeight = 0, unitsPerEm = 1;
  std::vector<std::uint8_t> scratch;

  // Pixels per font unit, with pixelSize as the height of the em: 32 pixels over an em of 2048
  // units gives 1/64.
  float scale(int pixelSize) const {
    return stbtt_ScaleForMappingEmToPixels(&info, static_cast<float>(pixelSize));
  }
};

std::unique_ptr<Font> Font::load(const std::filesystem::path& path) {
  requireFile(path);
  auto face = std::make_unique<Face>();
  face->path = path;
  std::ifstream in(path, std::ios::binary);
  face->bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  const int offset = stbtt_GetFontOffsetForIndex(face->bytes.data(), 0);
  if (face->bytes.empty() || offset < 0 || !stbtt_InitFont(&face->info, face->bytes.data(), offset))
    throw std::runtime_error(path.string() + ": not a font file");
  stbtt_GetFontVMetrics(&face->info, &face->ascent, &face->descent, &face->lineGap);
  int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  // The top of the H's box is the capital height. A font without an H gets seven tenths of its
  // ascent: 1000 units give 700.
  face->capHeight =
      stbtt_GetCodepointBox(&face->info, 'H', &x0, &y0, &x1, &y1) ? y1 : face->ascent * 7 / 10;
  return std::unique_ptr<Font>(new Font(std::move(face)));
}

Font::Font(std::unique_ptr<Face> face) : face_(std::move(face)) {}
Font::~Font() = default;

const std::filesystem::path& Font::path() const {
  return face_->path;
}

Font::Metrics Font::metrics(int pixelSize) const {
  const Face& f = *face_;
  const float s = f.scale(pixelSize);
  // Descent is negative below the baseline, so subtracting it adds to the line height: 800, -200
  // and a gap of 90 make 1090 units before scaling.
  return {static_cast<float>(f.ascent) * s, static_cast<float>(f.descent) * s,
          static_cast<float>(f.ascent - f.descent + f.lineGap) * s,
          static_cast<float>(f.capHeight) * s};
}

float Font::kerning(char32_t left, char32_t right, int pixelSize) const {
  const Face& f = *face_;
  return static_cast<float>(stbtt_GetCodepointKernAdvance(&f.info, static_cast<int>(left),
                                                          static_cast<int>(right))) *
         f.scale(pixelSize);
}

bool Font::rasterise(char32_t codepoint, int pixelSize, Bitmap& out) {
  Face& f = *face_;
  out = Bitmap{};
  const float s = f.scale(pixelSize);
  // A character the font lacks gets index 0, so the font's missing-glyph shape is drawn and the
  // result is still true.
  const int glyph = stbtt_FindGlyphIndex(&f.info, static_cast<int>(codepoint));
  int advance = 0, bearing = 0;
  stbtt_GetGlyphHMetrics(&f.info, glyph, &advance, &bearing);
  out.advance = static_cast<float>(advance) * s;
  int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  stbtt_GetGlyphBitmapBox(&f.info, glyph, s, s, &x0, &y0, &x1, &y1);
  if (x1 <= x0 || y1 <= y0)
    return true; // a space: advance only
  const int width = x1 - x0;
  const int height = y1 - y0;
  f.scratch.assign(static_cast<std::size_t>(width) * static_cast<std::size_t>(height), 0);
  stbtt_MakeGlyphBitmap(&f.info, f.scratch.data(), width, height, width, s, s, glyph);
  out.width = width;
  out.height = height;
  out.bearingX = x0;
  // stb_truetype's y grows downwards from the baseline: a box starting at -12 gives a bearing of
  // 12 above it.
  out.bearingY = -y0;
  // The bitmap borrows scratch, so the next glyph rasterised by this font overwrites it; the
  // caller must use or copy the coverage before then.
  out.coverage = f.scratch.data();
  return true;
}

} // namespace kalimba
