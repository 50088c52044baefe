// The browser build has no FFmpeg: a take is not read back there (the page keeps no takes of
// its own yet). Asking says so, and the recordings screen shows it as the take's failure.
#include <stdexcept>

#include "platform/video/media_file.h"

namespace kalimba {

double MediaFile::seconds(const std::filesystem::path& file) {
  throw std::runtime_error(file.string() + ": recordings are not read back in the browser");
}

MediaFile::Sound MediaFile::sound(const std::filesystem::path& file) {
  throw std::runtime_error(file.string() + ": recordings are not read back in the browser");
}

} // namespace kalimba
