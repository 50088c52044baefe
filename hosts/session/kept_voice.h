#pragma once

#include <memory>
#include <string>

namespace kalimba {
class SampleBank;
class SettingsStore;
} // namespace kalimba

namespace kalimba::host {

// The tines' voice as the settings keep it: "Voice" holds the soundfont or sample folder as an
// absolute path (unset for the synthesised tine), "VoicePreset" the soundfont's preset (unset for
// its first). Text, not synced with the account: the path names a file of this device.
struct KeptVoice {
  static constexpr const char* kFileSetting = "Voice";
  static constexpr const char* kPresetSetting = "VoicePreset";

  std::string file; // empty: the synthesised tine
  std::string preset;

  // "synth", FILE or FILE:PRESET; a path that exists as written is taken whole, colons and all.
  // A relative path is made absolute from the current folder, so it means the same file later.
  static KeptVoice Parse(const std::string& value);
  static KeptVoice From(const SettingsStore& settings);
  void keepIn(SettingsStore& settings) const;

  bool synthesised() const { return file.empty(); }
  // What a person reads: "synth", or the file and its preset as given.
  std::string describe() const;
  // The samples; null for the synthesised tine. Throws std::runtime_error naming the file.
  std::shared_ptr<const SampleBank> load() const;

  bool operator==(const KeptVoice&) const = default;
};

} // namespace kalimba::host
