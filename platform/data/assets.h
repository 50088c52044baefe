#pragma once

#include <filesystem>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <typeindex>

namespace kalimba {

// Loads asset files by path relative to the content folder and keeps them: an asset referenced
// twice is loaded once and shared. Main thread only.
class Assets {
public:
  // The content folder of this process (AppFolders::current()).
  Assets();
  explicit Assets(std::filesystem::path contentFolder);

  const std::filesystem::path& folder() const { return folder_; }

  // Throws DataError naming the file when it is missing, malformed, of another type or when the
  // path leaves the content folder.
  template <class T> std::shared_ptr<T> load(const std::string& path) {
    return std::static_pointer_cast<T>(load(typeid(T), path));
  }
  std::shared_ptr<void> load(std::type_index type, const std::string& path);

  // An asset read from text as a file called `name` would be (a song sent to the account
  // service), kept by nobody; it may refer to no other file. Throws DataError naming `name`.
  template <class T>
  static std::shared_ptr<T> fromText(const std::string& name, std::string_view text) {
    return std::static_pointer_cast<T>(fromText(typeid(T), name, text));
  }
  static std::shared_ptr<void> fromText(std::type_index type, const std::string& name,
                                        std::string_view text);

  // The path an asset was loaded from, or null for one made in code.
  const std::string* pathOf(const void* asset) const;

  // Writes a loaded asset back to its file, atomically (the tab recorder edits songs in place).
  template <class T> void save(const T& asset) { save(typeid(T), &asset); }
  void save(std::type_index type, const void* asset);

  // The relative path as a cache key, or an error saying why it is refused: absolute paths and
  // ".." would read outside the content folder.
  static std::string normalise(const std::string& path, std::string* why);

private:
  struct Entry {
    std::type_index type;
    std::shared_ptr<void> asset;
  };
  std::filesystem::path folder_;
  std::map<std::string, Entry, std::less<>> byPath_;
  std::map<const void*, std::string> pathByAsset_;
  std::set<std::string, std::less<>> loading_;
};

} // namespace kalimba
