#include "platform/render/text/font.h"

#include <stdexcept>
#include <string>

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_TRUETYPE_TABLES_H

namespace kalimba {

struct Font::Face {
  std::filesystem::path path;
  FT_Library library = nullptr;
  FT_Face face = nullptr;
  int currentSize = 0;
  long capHeightUnits = 0; // scalable faces only
  std::vector<std::uint8_t> scratch;

  // The face goes first, because closing the library also frees the faces still open in it. The
  // null checks cover a load that threw halfway.
  ~Face() {
    if (face)
      FT_Done_Face(face);
    if (library)
      FT_Done_FreeType(library);
  }

  bool scalable() const { return FT_IS_SCALABLE(face) && face->units_per_EM > 0; }
  // Design units to pixels, keeping the fraction: 1000 units in a 2048-unit em at 32 pixels give
  // 15.625.
  float unitsToPixels(long units, int pixelSize) const {
    return static_cast<float>(units) * static_cast<float>(pixelSize) /
           static_cast<float>(face->units_per_EM);
  }
  // Skips FreeType when the size is already selected. On failure currentSize keeps its old value,
  // so asking for the refused size again retries it.
  bool setSize(int pixelSize) {
    if (pixelSize == currentSize)
      return true;
    if (FT_Set_Pixel_Sizes(face, 0, static_cast<FT_UInt>(pixelSize)) != 0)
      return false;
    currentSize = pixelSize;
    return true;
  }
};

namespace {

// FreeType's 26.6 fixed point counts 64ths of a pixel: 96 is 1.5.
float from26Dot6(FT_Pos v) {
  return static_cast<float>(v) / 64.0f;
}

// OS/2 carries the cap height from version 2 on; older tables leave it to the outline of 'H'.
long capHeightUnits(FT_Face face) {
  const auto* os2 = static_cast<const TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2));
  if (os2 && os2->version >= 2 && os2->sCapHeight > 0)
    return os2->sCapHeight;
  const FT_UInt h = FT_Get_Char_Index(face, 'H');
  // Loaded unscaled, the glyph's metrics are in design units like sCapHeight, and no pixel size
  // need be set.
  if (h != 0 && FT_Load_Glyph(face, h, FT_LOAD_NO_SCALE) == 0)
    return face->glyph->metrics.horiBearingY;
  return face->ascender * 7 / 10;
}

} // namespace

std::unique_ptr<Font> Font::load(const std::filesystem::path& path) {
  requireFile(path);
  auto face = std::make_unique<Face>();
  face->path = path;
  if (FT_Init_FreeType(&face->library) != 0)
    throw std::runtime_error(path.string() + ": FreeType could not start");
  if (FT_New_Face(face->library, path.c_str(), 0, &face->face) != 0)
    throw std::runtime_error(path.string() + ": not a font file");
  if (face->scalable())
    face->capHeightUnits = capHeightUnits(face->face);
  return std::unique_ptr<Font>(new Font(std::move(face)));
}

Font::Font(std::unique_ptr<Face> face) : face_(std::move(face)) {}
Font::~Font() = default;

const std::filesystem::path& Font::path() const {
  return face_->path;
}

Font::Metrics Font::metrics(int pixelSize) const {
  Face& f = *face_;
  if (f.scalable()) {
    // From the face's design units rather than the hinted size metrics, which FreeType rounds
    // to whole pixels.
    return {
        f.unitsToPixels(f.face->ascender, pixelSize), f.unitsToPixels(f.face->descender, pixelSize),
        f.unitsToPixels(f.face->height, pixelSize), f.unitsToPixels(f.capHeightUnits, pixelSize)};
  }
  // A face with only fixed bitmap sizes refuses a size it has no strike for; the metrics are then
  // all zero.
  if (!f.setSize(pixelSize))
    return {0, 0, 0, 0};
  const FT_Size_Metrics& m = f.face->size->metrics;
  const float ascender = from26Dot6(m.ascender);
  return {ascender, from26Dot6(m.descender), from26Dot6(m.height), ascender * 0.7f};
}

float Font::kerning(char32_t left, char32_t right, int pixelSize) const {
  Face& f = *face_;
  if (!FT_HAS_KERNING(f.face))
    return 0;
  const FT_UInt l = FT_Get_Char_Index(f.face, left);
  const FT_UInt r = FT_Get_Char_Index(f.face, right);
  if (l == 0 || r == 0)
    return 0;
  FT_Vector v{};
  if (f.scalable()) {
    // Unscaled, so kerning needs no size change and keeps its fraction of a pixel.
    if (FT_Get_Kerning(f.face, l, r, FT_KERNING_UNSCALED, &v) != 0)
      return 0;
    return f.unitsToPixels(v.x, pixelSize);
  }
  if (!f.setSize(pixelSize) || FT_Get_Kerning(f.face, l, r, FT_KERNING_DEFAULT, &v) != 0)
    return 0;
  return from26Dot6(v.x);
}

bool Font::rasterise(char32_t codepoint, int pixelSize, Bitmap& out) {
  Face& f = *face_;
  out = Bitmap{};
  // Index 0, for a character the face lacks, is its .notdef.
  const FT_UInt index = FT_Get_Char_Index(f.face, codepoint);
  // The size must be set before the glyph is loaded, since FreeType renders at the face's current
  // size.
  if (!f.setSize(pixelSize) ||
      FT_Load_Glyph(f.face, index, FT_LOAD_RENDER | FT_LOAD_TARGET_LIGHT) != 0)
    return false;
  const FT_GlyphSlot slot = f.face->glyph;
  const FT_Bitmap& b = slot->bitmap;
  out.advance = from26Dot6(slot->advance.x);
  out.bearingX = slot->bitmap_left;
  out.bearingY = slot->bitmap_top;
  const bool gray = b.pixel_mode == FT_PIXEL_MODE_GRAY && b.num_grays > 1;
  const bool mono = b.pixel_mode == FT_PIXEL_MODE_MONO;
  if (b.width == 0 || b.rows == 0 || !b.buffer || !(gray || mono))
    return true; // a space, or a bitmap kind with no coverage to copy: advance only

  const int width = static_cast<int>(b.width);
  const int height = static_cast<int>(b.rows);
  // Resized for each glyph but keeping its capacity, so it allocates only for a bitmap larger than
  // any before.
  f.scratch.resize(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
  const int maxGray = gray ? b.num_grays - 1 : 1;
  for (int y = 0; y < height; ++y) {
    // A negative pitch stores the rows bottom first.
    const unsigned char* row =
        b.pitch >= 0 ? b.buffer + y * b.pitch : b.buffer + (height - 1 - y) * -b.pitch;
    std::uint8_t* dst = f.scratch.data() + static_cast<std::size_t>(y) * width;
    for (int x = 0; x < width; ++x) {
      // Mono rows pack eight pixels to a byte, leftmost in the highest bit: x = 10 reads byte 1,
      // shifted right by 5.
      const int v = mono ? (row[x >> 3] >> (7 - (x & 7))) & 1 : row[x];
      // Stretches the levels to 0..255: a mono 1 becomes 255, and with 256 grays the value is
      // unchanged.
      dst[x] = static_cast<std::uint8_t>(v * 255 / maxGray);
    }
  }
  out.width = width;
  out.height = height;
  out.coverage = f.scratch.data();
  return true;
}

} // namespace kalimba
