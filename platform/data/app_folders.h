#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kalimba {

// Folders given on the command line; empty means not given.
struct AppFolderFlags {
  std::string content;
  std::string data;
  std::string cache;
  std::string installed;
};

// The app's folders: writable data, read-only assets (the content), cache and installed data.
// Each comes from a flag, else an environment variable, else its default:
//   content    --content-dir    KALIMBA_CONTENT    found from the executable:
//                                                  <bin>/../share/kalimba/content, in the install
//                                                  tree and in the build tree alike
//   data       --data-dir       KALIMBA_DATA       $XDG_DATA_HOME/kalimba or ~/.local/share/kalimba
//   cache      --cache-dir      KALIMBA_CACHE      $XDG_CACHE_HOME/kalimba or ~/.cache/kalimba
//   installed  --installed-dir  KALIMBA_INSTALLED  the folder the content ships in
// Never the current folder: a program finds its content wherever it is started from.
class AppFolders {
public:
  // Reads an environment variable; nullopt when unset.
  using Environment = std::function<std::optional<std::string>(std::string_view name)>;
  static Environment processEnvironment();

  static AppFolders resolve(const std::filesystem::path& executable,
                            const AppFolderFlags& flags = {},
                            const Environment& environment = processEnvironment());

  // The path of the running program.
  static std::filesystem::path runningExecutable();

  // Takes the folder flags (`--content-dir DIR` or `--content-dir=DIR`, ...) out of the
  // arguments, leaving the others in order. std::invalid_argument for a flag without a value.
  static AppFolderFlags takeFlags(std::vector<std::string>& args);

  // Each throws std::runtime_error saying how to set the folder when it could not be found.
  const std::filesystem::path& content() const;
  const std::filesystem::path& data() const;
  const std::filesystem::path& cache() const;
  const std::filesystem::path& installed() const;
  bool hasContent() const { return !content_.empty(); }

  // Creates the writable folders (data and cache) with any missing parents; throws
  // std::filesystem::filesystem_error naming the folder on failure.
  void createWritableFolders() const;

  // The folders of this process, for code that has no host to ask (a recorder's output
  // folder). Resolved from the running executable and the environment on first use unless a
  // host set them first. Main thread only.
  static const AppFolders& current();
  static void setCurrent(AppFolders folders);
  // What a program does first: takes the folder flags out of its arguments and makes the
  // folders they give, from the running executable and the environment, the current ones. Throws
  // as takeFlags does.
  static void setCurrentFromFlags(std::vector<std::string>& args);

private:
  std::filesystem::path content_, data_, cache_, installed_;
  std::string contentSearched_;
};

} // namespace kalimba
