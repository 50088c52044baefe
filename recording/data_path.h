#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace kalimba {

// An output-folder setting: a leaf folder below one of the app's base folders, or a whole path.
// Edited in the editor as a plain value.
class DataPath {
public:
  // Declares the type and its fields to the scene-file and clone tables; registerRecordingTypes()
  // calls it once.
  static void registerType();

  enum class Root : std::int32_t {
    Absolute = 0,
    Current = 1,
    PersistentData = 2,
    StreamingAssets = 3,
    TemporaryCache = 4,
    DataPath = 5,
  };

  Root m_root = Root::Current;
  std::string m_leaf;

  Root root() const { return m_root; }
  void root(Root value) { m_root = value; }
  const std::string& leaf() const { return m_leaf; }
  void leaf(std::string value) { m_leaf = std::move(value); }
  bool readOnly() const { return false; }
  void readOnly(bool) {}

  // The folder as a path string. The base folders come from the app's folders (AppFolders); one
  // that cannot be found throws std::runtime_error.
  std::string GetFullPath() const;
  // Creates the folder with any missing parents. A failure is written as one log line and
  // otherwise ignored: the caller goes on as if the folder existed.
  void CreateDirectory() const;
  // The same, returning the line instead of writing it.
  std::optional<std::string> TryCreateDirectory() const;
};

} // namespace kalimba
