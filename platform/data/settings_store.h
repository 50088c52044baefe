#pragma once

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "platform/data/file_ops.h"

namespace kalimba {

// The persistent key-value settings store: integer or text values by key, kept in one file in
// the writable data folder. A text value is written quoted, with its quotes, backslashes and
// control characters escaped, so any text (a path with '=' or a line break) reads back the same.
// Every change is written through at once, atomically, so a crash leaves the previous file whole.
// Main thread only.
class SettingsStore {
public:
  // The store's file inside a data folder.
  static std::filesystem::path fileIn(const std::filesystem::path& dataFolder);

  // A store in memory only: no file is read or written.
  SettingsStore();
  // Reads the file. A missing file is an empty store. Lines end in LF or CRLF; the last may lack
  // its line break. A flawed line (not key=integer or key="text", a value out of range, a text not
  // closed or a bad escape) writes one error line naming the file and line number and is skipped;
  // every good line is kept. A file that cannot be read, or is not a settings file, writes one
  // error line and starts empty. Either way the flawed original is kept as badFile() before the
  // first change rewrites the file.
  explicit SettingsStore(std::filesystem::path file, FileOps& ops = FileOps::system());

  bool has(std::string_view key) const;
  // The fallback too when the key holds text.
  int get(std::string_view key, int fallback = 0) const;
  // Empty when the key is unset or holds an integer.
  std::optional<std::string> text(std::string_view key) const;
  // Keys are non-empty and hold no '=' or line break; std::invalid_argument
  // otherwise. A failed write is logged as an error line and keeps the value in memory.
  void set(std::string_view key, int value);
  void setText(std::string_view key, std::string_view value);
  void remove(std::string_view key);

  // Empty for a store in memory only.
  const std::filesystem::path& file() const { return file_; }
  // Where a flawed file is kept: its name + ".bad", beside it.
  std::filesystem::path badFile() const;

private:
  // What must happen to the file as read before it is first rewritten.
  enum class Original {
    Fine,      // nothing: rewriting it loses nothing
    Flawed,    // its bytes (originalBytes_) are written to badFile()
    Unreadable // it is moved to badFile()
  };
  using Value = std::variant<int, std::string>;
  void put(std::string_view key, Value value);
  void load();
  void parse(std::string_view text);
  void save();
  void keepOriginal();

  std::filesystem::path file_;
  FileOps* ops_;
  std::map<std::string, Value, std::less<>> values_;
  Original original_ = Original::Fine;
  std::string originalBytes_;
};

} // namespace kalimba
