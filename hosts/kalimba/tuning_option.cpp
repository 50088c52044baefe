/*
 * Fills one optional tuning, first from the command line and otherwise from the kept settings;
 * `target` being empty is what tells the second step that the first gave nothing.
 */
#include "hosts/kalimba/tuning_option.h"

#include <optional>
#include <stdexcept>
#include <string>

#include "hosts/session/kept_settings.h"
#include "hosts/session/kept_tuning.h"
#include "platform/data/settings_store.h"

namespace kalimba::host {

void addTuningOption(OptionParser& parser, std::optional<Tuning>& target) {
  // The callback holds `target` by reference, so the variable must outlive the parser.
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
  const std::optional<SettingsStore> settings = ReadKeptSettings();
  // A kept 0, or no kept value, leaves `target` empty.
  if (settings && settings->get(KeptTuning::kSetting, 0) != 0)
    target = KeptTuning::From(*settings);
}

} // namespace kalimba::host
