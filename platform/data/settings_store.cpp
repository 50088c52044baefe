#include "platform/data/settings_store.h"

#include <charconv>
#include <sstream>
#include <stdexcept>
#include <system_error>

#include "platform/core/log.h"
#include "platform/io/input_file.h"

namespace kalimba {

namespace {

// First line of the file; a later format change bumps the number.
constexpr std::string_view kHeader = "kalimba-settings 1";

bool validKey(std::string_view key) {
  return !key.empty() && key.find_first_of("=\r\n") == std::string_view::npos;
}

struct CorruptStore {
  std::string what;
};

} // namespace

std::filesystem::path SettingsStore::fileIn(const std::filesystem::path& dataFolder) {
  return dataFolder / "settings.txt";
}

SettingsStore::SettingsStore() : ops_(&FileOps::discarding()) {}

SettingsStore::SettingsStore(std::filesystem::path file, FileOps& ops)
    : file_(std::move(file)), ops_(&ops) {
  load();
}

bool SettingsStore::has(std::string_view key) const {
  return values_.find(key) != values_.end();
}

int SettingsStore::get(std::string_view key, int fallback) const {
  const auto it = values_.find(key);
  return it == values_.end() ? fallback : it->second;
}

void SettingsStore::set(std::string_view key, int value) {
  if (!validKey(key))
    throw std::invalid_argument("settings key '" + std::string(key) + "' is not allowed");
  const auto it = values_.find(key);
  if (it != values_.end() && it->second == value)
    return;
  values_.insert_or_assign(std::string(key), value);
  save();
}

void SettingsStore::remove(std::string_view key) {
  const auto it = values_.find(key);
  if (it == values_.end())
    return;
  values_.erase(it);
  save();
}

void SettingsStore::load() {
  std::error_code ec;
  if (!std::filesystem::exists(file_, ec) && !ec)
    return;
  try {
    std::istringstream in;
    try {
      in.str(readInputFile(file_));
    } catch (const InputFileError& e) {
      throw CorruptStore{e.what()};
    }
    std::string line;
    if (!std::getline(in, line) || line != kHeader)
      throw CorruptStore{"line 1: not a settings file"};
    for (int number = 2; std::getline(in, line); ++number) {
      const auto eq = line.find('=');
      const std::string_view key = std::string_view(line).substr(0, eq);
      int value = 0;
      const char* first = eq == std::string::npos ? nullptr : line.data() + eq + 1;
      const char* last = line.data() + line.size();
      const auto parsed = first ? std::from_chars(first, last, value) : std::from_chars_result{};
      if (!validKey(key) || !first || parsed.ec != std::errc() || parsed.ptr != last ||
          first == last)
        throw CorruptStore{"line " + std::to_string(number) + ": expected key=integer"};
      values_.insert_or_assign(std::string(key), value);
    }
  } catch (const CorruptStore& e) {
    values_.clear();
    Log::error("settings store '" + file_.string() + "' is unreadable (" + e.what +
               "); starting with no settings");
  }
}

void SettingsStore::save() {
  if (file_.empty())
    return;
  std::ostringstream out;
  out << kHeader << '\n';
  for (const auto& [key, value] : values_)
    out << key << '=' << value << '\n';
  try {
    if (!file_.parent_path().empty())
      std::filesystem::create_directories(file_.parent_path());
    writeFileAtomically(file_, out.str(), *ops_);
  } catch (const std::exception& e) {
    Log::error("settings store '" + file_.string() + "' not saved: " + e.what());
  }
}

} // namespace kalimba
