#pragma once

#include <filesystem>
#include <map>
#include <string>
#include <string_view>

#include "platform/data/file_ops.h"

namespace kalimba {

// The persistent key-value settings store: integer values by key, kept in one file in the
// writable data folder. Every change is written through at once, atomically, so a crash leaves
// the previous file whole. Main thread only.
class SettingsStore {
public:
  // The store's file inside a data folder.
  static std::filesystem::path fileIn(const std::filesystem::path& dataFolder);

  // A store in memory only: no file is read or written.
  SettingsStore();
  // Reads the file. A missing file is an empty store; an unreadable or corrupt one writes one
  // error line to the log and starts empty (the next change replaces it).
  explicit SettingsStore(std::filesystem::path file, FileOps& ops = FileOps::system());

  bool has(std::string_view key) const;
  int get(std::string_view key, int fallback = 0) const;
  // Keys are non-empty and hold no '=' or line break; std::invalid_argument
  // otherwise. A failed write is logged as an error line and keeps the value in memory.
  void set(std::string_view key, int value);
  void remove(std::string_view key);

  // Empty for a store in memory only.
  const std::filesystem::path& file() const { return file_; }

private:
  void load();
  void save();

  std::filesystem::path file_;
  FileOps* ops_;
  std::map<std::string, int, std::less<>> values_;
};

} // namespace kalimba
