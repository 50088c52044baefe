#include "platform/os/gallery.h"

#include <system_error>

namespace kalimba {

std::filesystem::path Gallery::copyInto(const std::filesystem::path& media,
                                        const std::filesystem::path& folder) {
  std::filesystem::create_directories(folder);
  const std::filesystem::path name = media.filename();
  for (int n = 0;; ++n) {
    std::filesystem::path target = folder / name;
    if (n > 0)
      target =
          folder / (name.stem().string() + "_" + std::to_string(n) + name.extension().string());
    // Without overwrite the copy refuses a file that is there, also one made meanwhile.
    std::error_code error;
    if (std::filesystem::copy_file(media, target, std::filesystem::copy_options::none, error))
      return target;
    if (error != std::errc::file_exists) {
      // What the copy wrote before it failed (a full disk) is no picture or film: it goes.
      std::error_code ignored;
      std::filesystem::remove(target, ignored);
      throw std::filesystem::filesystem_error("cannot copy into the gallery", media, target, error);
    }
  }
}

} // namespace kalimba
