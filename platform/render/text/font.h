#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <vector>

namespace kalimba {

// One face of a font file, read through FreeType. Main thread only: the face keeps the pixel size
// it last rendered at, so two threads could not share it even for reading.
class Font {
public:
  // $KALIMBA_FONT when set and not empty, else DejaVu Sans from Debian's fonts-dejavu-core (in
  // the browser, the copy packed with the page).
  static std::filesystem::path defaultPath();
  // Throws std::runtime_error naming the path when the file is missing or not a font.
  static std::unique_ptr<Font> load(const std::filesystem::path& path);
  ~Font();
  Font(const Font&) = delete;
  Font& operator=(const Font&) = delete;

  // Pixels at a pixel size, y up from the baseline: the descender is negative. The cap height is
  // the top of a capital letter, for centring a line of text on its anchor.
  struct Metrics {
    float ascender, descender, lineHeight, capHeight;
  };
  Metrics metrics(int pixelSize) const;
  // The pen adjustment between two characters, in pixels (negative draws them closer); 0 when
  // the face has no pair for them.
  float kerning(char32_t left, char32_t right, int pixelSize) const;
  const std::filesystem::path& path() const;

  // A glyph as 8-bit coverage, row 0 at the top; `coverage` (width * height bytes) belongs to the
  // font and stays valid until the next rasterise. Characters the face lacks give its .notdef.
  struct Bitmap {
    int width = 0, height = 0;
    int bearingX = 0, bearingY = 0; // pen on the baseline to the bitmap's left and top
    float advance = 0;
    const std::uint8_t* coverage = nullptr;
  };
  // False (and no bitmap) when the face cannot render the glyph at that size.
  bool rasterise(char32_t codepoint, int pixelSize, Bitmap& out);

private:
  struct Face;
  explicit Font(std::unique_ptr<Face> face);
  // Throws when the path names no file (or a folder), before a face reads it.
  static void requireFile(const std::filesystem::path& path);
  std::unique_ptr<Face> face_;
};

} // namespace kalimba
