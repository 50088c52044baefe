/*
 * Locates the settings file under the current data folder and opens a store on it only when the
 * file is already there.
 */
#include "hosts/session/kept_settings.h"

#include <exception>
#include <filesystem>
#include <system_error>

#include "platform/data/app_folders.h"

namespace kalimba::host {

std::optional<SettingsStore> ReadKeptSettings() {
  std::filesystem::path settingsFile;
  try {
    settingsFile = SettingsStore::fileIn(AppFolders::current().data());
  } catch (const std::exception&) {
    return std::nullopt; // no data folder, so nothing kept
  }
  // With an error code a failed check yields false instead of throwing, so it counts as no file.
  std::error_code ec;
  if (!std::filesystem::exists(settingsFile, ec))
    return std::nullopt;
  return std::optional<SettingsStore>(std::in_place, settingsFile);
}

} // namespace kalimba::host
