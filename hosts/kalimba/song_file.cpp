#include "hosts/kalimba/song_file.h"

#include <filesystem>
#include <stdexcept>

#include "platform/data/assets.h"
#include "platform/data/data_error.h"

namespace kalimba::host {

std::shared_ptr<Tabs> readSongFile(const std::string& path) {
  const std::filesystem::path p = std::filesystem::absolute(path);
  const std::string name = p.filename().string();
  try {
    return Assets(p.parent_path()).load<Tabs>(name);
  } catch (const DataError& e) {
    // The asset store names the file within its folder; say it as the user did.
    std::string what = e.what();
    if (what.starts_with(name))
      what.replace(0, name.size(), path);
    throw std::runtime_error(what);
  }
}

} // namespace kalimba::host
