// The browser build has no libsndfile: a voice there is the synthesised tine. A kept voice that
// names sample files says so when it is loaded, and the synthesised tine plays.
#include <stdexcept>

#include "platform/sndfile/sound_file_reader.h"

namespace kalimba {

SampleZone readSoundFile(const std::filesystem::path& path) {
  throw std::runtime_error(path.string() + ": sample files are not read in the browser");
}

SampleZone decodeSoundData(std::span<const unsigned char>) {
  throw std::runtime_error("compressed samples are not decoded in the browser");
}

} // namespace kalimba
