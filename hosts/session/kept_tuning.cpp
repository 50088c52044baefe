/*
 * Translates between a Tuning and the number and text that the settings hold for it. Writing pads
 * the notes and stores their joined names; reading parses that text and pads again, so a shorter
 * list is still filled out.
 */
#include "hosts/session/kept_tuning.h"

#include <cstddef>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>

#include "platform/core/log.h"
#include "platform/data/settings_store.h"

namespace kalimba::host {

namespace {

// C major's notes past the tuning's own, up to kNotes.
Tuning filledOut(Tuning tuning) {
  // Given G3,A3,B3, the first three places stay and C major's 4th to 21st notes follow; a list
  // longer than kNotes is not cut.
  const Tuning plain = Tuning::CMajor();
  for (std::size_t i = tuning.notes.size(); i < static_cast<std::size_t>(KeptTuning::kNotes); ++i)
    tuning.notes.push_back(plain.notes[i]);
  // The name is rebuilt from the padded notes because KeepOwn stores it as the text that Of parses
  // back.
  tuning.name.clear();
  for (const std::string& n : tuning.notes)
    tuning.name += (tuning.name.empty() ? "" : ",") + n;
  return tuning;
}

} // namespace

Tuning KeptTuning::Of(int value, const SettingsStore* settings) {
  if (value != kOwn || !settings)
    return Tuning::FromSetting(value);
  const std::optional<std::string> notes = settings->text(kNotesSetting);
  if (!notes) {
    Log::error(std::string("the setting ") + kSetting + " asks for the tines' own notes and " +
               kNotesSetting + " holds none; playing C major");
    return Tuning::CMajor();
  }
  try {
    return filledOut(Tuning::Parse(*notes));
  } catch (const std::invalid_argument& e) {
    Log::error(std::string("the setting ") + kNotesSetting + " does not read (" + e.what() +
               "); playing C major");
    return Tuning::CMajor();
  }
}

Tuning KeptTuning::From(const SettingsStore& settings) {
  return Of(settings.get(kSetting, 0), &settings);
}

void KeptTuning::KeepOwn(SettingsStore& settings, const Tuning& tuning) {
  // The notes go in before the number that makes Of look for them.
  settings.setText(kNotesSetting, filledOut(tuning).name);
  settings.set(kSetting, kOwn);
}

void KeptTuning::Reset(SettingsStore& settings) {
  settings.remove(kNotesSetting);
  settings.set(kSetting, 0);
}

} // namespace kalimba::host
