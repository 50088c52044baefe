#pragma once

#include <optional>

#include "platform/data/settings_store.h"

namespace kalimba::host {

// The app's settings in the current data folder, read for a command that plays what the app
// keeps (its voice, its tuning); empty when there is no data folder or no settings file yet.
// Read only: a command leaves the user's settings as they are.
std::optional<SettingsStore> ReadKeptSettings();

} // namespace kalimba::host
