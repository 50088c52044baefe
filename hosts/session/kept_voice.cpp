/*
 * Carries a voice between its command line spelling, its two settings texts and its loaded
 * samples. An empty `file` stands for the synthesised tine in each of these forms.
 */
#include "hosts/session/kept_voice.h"

#include <filesystem>
#include <system_error>

#include "platform/audio/sample_bank.h"
#include "platform/data/settings_store.h"
#include "platform/sndfile/sound_file_reader.h"

namespace kalimba::host {

namespace {

std::string absoluteFrom(const std::string& path) {
  std::error_code ec;
  // Normalising is purely textual, so it also works for a path that does not exist; if no absolute
  // path can be made, the text stays as given.
  const std::filesystem::path absolute = std::filesystem::absolute(path, ec);
  return ec ? path : absolute.lexically_normal().string();
}

} // namespace

KeptVoice KeptVoice::Parse(const std::string& value) {
  if (value == "synth")
    return {};
  std::error_code ec;
  // The last colon splits: a:b.sf2:Lead gives the file a:b.sf2 and the preset Lead. A leading
  // colon would leave no file name, so that text is taken whole.
  const auto colon = value.rfind(':');
  if (std::filesystem::exists(value, ec) || colon == std::string::npos || colon == 0)
    return {absoluteFrom(value), ""};
  return {absoluteFrom(value.substr(0, colon)), value.substr(colon + 1)};
}

KeptVoice KeptVoice::From(const SettingsStore& settings) {
  return {settings.text(kFileSetting).value_or(""), settings.text(kPresetSetting).value_or("")};
}

void KeptVoice::keepIn(SettingsStore& settings) const {
  // An empty part is removed, so no earlier file or preset lingers; From reads the absent text
  // back as empty.
  if (file.empty())
    settings.remove(kFileSetting);
  else
    settings.setText(kFileSetting, file);
  if (preset.empty())
    settings.remove(kPresetSetting);
  else
    settings.setText(kPresetSetting, preset);
}

std::string KeptVoice::describe() const {
  if (file.empty())
    return "synth";
  return preset.empty() ? file : file + ":" + preset;
}

std::shared_ptr<const SampleBank> KeptVoice::load() const {
  if (file.empty())
    return nullptr;
  return SampleBank::Load(file, preset, readSoundFile, decodeSoundData);
}

} // namespace kalimba::host
