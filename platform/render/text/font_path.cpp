// Where the text face comes from, the same for the FreeType face on the desktop and the
// stb_truetype face in the browser; only the built-in file's place differs.
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <system_error>

#include "platform/render/text/font.h"

namespace kalimba {

std::filesystem::path Font::defaultPath() {
  const char* env = std::getenv("KALIMBA_FONT");
  if (env && *env)
    return env;
#ifdef __EMSCRIPTEN__
  // Packed with the page's files.
  return "/fonts/DejaVuSans.ttf";
#else
  return "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
#endif
}

void Font::requireFile(const std::filesystem::path& path) {
  std::error_code ec;
  if (!std::filesystem::exists(path, ec))
    throw std::runtime_error(path.string() + ": no such font file");
  if (!std::filesystem::is_regular_file(path, ec))
    throw std::runtime_error(path.string() + ": not a font file");
}

} // namespace kalimba
