#include "hosts/kalimba/tuning_option.h"

#include <filesystem>
#include <stdexcept>
#include <string>
#include <system_error>

#include "hosts/session/kept_tuning.h"
#include "platform/data/app_folders.h"
#include "platform/data/settings_store.h"

namespace kalimba::host {

void addTuningOption(OptionParser& parser, std::optional<Tuning>& target) {
  parser.custom("--tuning", [&target](const std::string& value) -> std::string {
    try {
      target = Tuning::Parse(value);
    } catch (const std::invalid_argument& e) {
      return e.what();
    }
    return {};
  });
}

void useKeptTuning(std::optional<Tuning>& target) {
  if (target)
    return;
  std::filesystem::path settingsFile;
  try {
    settingsFile = SettingsStore::fileIn(AppFolders::current().data());
  } catch (const std::exception&) {
    return; // no data folder, so nothing kept
  }
  std::error_code ec;
  if (!std::filesystem::exists(settingsFile, ec))
    return;
  // Read only: a command leaves the user's settings as they are.
  const SettingsStore settings(settingsFile);
  if (settings.get(KeptTuning::kSetting, 0) != 0)
    target = KeptTuning::From(settings);
}

} // namespace kalimba::host
