#include "hosts/kalimba/sound_options.h"

#include <cmath>
#include <filesystem>
#include <stdexcept>
#include <string>

#include "hosts/session/session.h"
#include "instrument/note_controller.h"
#include "instrument/tuning.h"
#include "platform/audio/sample_bank.h"
#include "platform/sndfile/sound_file_reader.h"

namespace kalimba::host {

namespace {

constexpr NumberRange kShare{0, 1, false, ""};

// FILE or FILE:PRESET; a path that exists as written is taken whole, colons and all.
std::shared_ptr<const SampleBank> loadVoice(const std::string& value) {
  std::error_code ec;
  if (std::filesystem::exists(value, ec))
    return SampleBank::Load(value, "", readSoundFile);
  const auto colon = value.rfind(':');
  if (colon == std::string::npos || colon == 0)
    return SampleBank::Load(value, "", readSoundFile);
  return SampleBank::Load(value.substr(0, colon), value.substr(colon + 1), readSoundFile);
}

} // namespace

void SoundOptions::addTo(OptionParser& parser) {
  parser
      .custom("--voice",
              [this](const std::string& value) -> std::string {
                voiceGiven = true;
                if (value == "synth") {
                  samples = nullptr;
                  return {};
                }
                try {
                  samples = loadVoice(value);
                } catch (const std::exception& e) {
                  return e.what();
                }
                return {};
              })
      .custom("--volume",
              [this](const std::string& value) -> std::string {
                volume = readNumber(value, kShare);
                return volume ? "" : "\"" + value + "\" is not " + describe(kShare);
              })
      .custom("--room", [this](const std::string& value) -> std::string {
        room = readNumber(value, kShare);
        return room ? "" : "\"" + value + "\" is not " + describe(kShare);
      });
}

void SoundOptions::applyTo(Session& session) const {
  if (volume)
    session.settings().set(Session::kVolumeSetting, static_cast<int>(std::lround(*volume * 100)));
  if (room)
    session.settings().set(Session::kRoomSetting, static_cast<int>(std::lround(*room * 100)));
  session.applySoundSettings();
}

void SoundOptions::applyTo(NoteController& model) const {
  if (voiceGiven)
    ApplyVoice(model, samples);
}

} // namespace kalimba::host
