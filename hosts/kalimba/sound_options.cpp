/*
 * Parses the voice, volume and room options and hands the results to a session and to an
 * instrument's model. Parsing comes first, then useKeptVoice, then the two applyTo overloads,
 * because voiceGiven, set while parsing, decides whether the kept voice is looked up at all. A
 * volume or room that was not given stays empty and leaves its setting as it is.
 */
#include "hosts/kalimba/sound_options.h"

#include <cmath>
#include <optional>
#include <stdexcept>
#include <string>

#include "hosts/session/kept_settings.h"
#include "hosts/session/kept_voice.h"
#include "hosts/session/session.h"
#include "instrument/note_controller.h"
#include "instrument/tuning.h"
#include "platform/audio/sample_bank.h"
#include "platform/core/log.h"
#include "platform/data/settings_store.h"

namespace kalimba::host {

namespace {

constexpr NumberRange kShare{0, 1, false, ""};

} // namespace

void SoundOptions::addTo(OptionParser& parser) {
  parser
      .custom("--voice",
              [this](const std::string& value) -> std::string {
                voiceGiven = true;
                try {
                  samples = KeptVoice::Parse(value).load();
                } catch (const std::exception& e) {
                  return e.what();
                }
                return {};
              })
      .custom("--volume",
              [this](const std::string& value) -> std::string {
                // A value outside 0 to 1 leaves the optional empty, which is also the test for the
                // error text; an empty text accepts.
                volume = readNumber(value, kShare);
                return volume ? "" : "\"" + value + "\" is not " + describe(kShare);
              })
      .custom("--room", [this](const std::string& value) -> std::string {
        room = readNumber(value, kShare);
        return room ? "" : "\"" + value + "\" is not " + describe(kShare);
      });
}

void SoundOptions::applyTo(Session& session) const {
  // The settings hold whole percents, rounded: 0.126 is stored as 13.
  if (volume)
    session.settings().set(Session::kVolumeSetting, static_cast<int>(std::lround(*volume * 100)));
  if (room)
    session.settings().set(Session::kRoomSetting, static_cast<int>(std::lround(*room * 100)));
  session.applySoundSettings();
}

void SoundOptions::useKeptVoice() {
  if (voiceGiven)
    return;
  const std::optional<SettingsStore> settings = ReadKeptSettings();
  if (!settings)
    return;
  const KeptVoice kept = KeptVoice::From(*settings);
  if (kept.synthesised())
    return;
  try {
    samples = kept.load();
    // Set after load() has returned, so a voice that throws leaves applyTo(NoteController&) with
    // nothing to apply.
    voiceGiven = true;
  } catch (const std::exception& e) {
    Log::error("the kept voice is not played (" + std::string(e.what()) +
               "); playing the synthesised tine");
  }
}

void SoundOptions::applyTo(NoteController& model) const {
  if (voiceGiven)
    ApplyVoice(model, samples);
}

} // namespace kalimba::host
