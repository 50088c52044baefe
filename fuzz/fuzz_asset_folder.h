#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <span>
#include <string>

#include "platform/data/app_folders.h"

namespace kalimba::fuzz {

// A scratch content folder for the loaders that read files: the shipped content's folders are
// linked into it, so an input can reference real assets, and each input is written to the same
// file in it. Made once per process (mkdtemp, so runs side by side never share it), removed at
// exit.
class AssetFolder {
public:
  static AssetFolder& instance() {
    static AssetFolder folder;
    return folder;
  }

  const std::filesystem::path& path() const { return path_; }

  // Writes an input as the file `name` in the folder and returns its asset path.
  std::string write(const std::string& name, std::span<const std::uint8_t> data) {
    std::ofstream out(path_ / name, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data.data()),
              static_cast<std::streamsize>(data.size()));
    if (!out.flush())
      std::abort();
    return name;
  }

  ~AssetFolder() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }

private:
  AssetFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "kalimba-fuzz-XXXXXX").string();
    if (!::mkdtemp(pattern.data()))
      std::abort();
    path_ = pattern;
    const auto content = AppFolders::resolve(AppFolders::runningExecutable()).content();
    for (const auto& entry : std::filesystem::directory_iterator(content))
      if (entry.is_directory())
        std::filesystem::create_directory_symlink(entry.path(), path_ / entry.path().filename());
  }

  std::filesystem::path path_;
};

} // namespace kalimba::fuzz
