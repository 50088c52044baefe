#pragma once

#include <memory>
#include <optional>

#include "hosts/session/option_parser.h"

namespace kalimba {
class NoteController;
class SampleBank;
} // namespace kalimba

namespace kalimba::host {

class Session;

// --voice synth|FILE[:PRESET], --volume V and --room R of the commands that sound notes. A voice
// file is read while the options are parsed, so a bad one is refused like a bad value.
struct SoundOptions {
  // Set by --voice, or by the voice kept in the user's settings; null for the synthesised tine.
  std::shared_ptr<const SampleBank> samples;
  bool voiceGiven = false;
  std::optional<double> volume; // 0..1 of full
  std::optional<double> room;   // 0 (no room) .. 1

  void addTo(OptionParser& parser);
  // Without --voice, the voice kept in the app's settings (in the data folder), when there is
  // one; after parsing. A kept voice that cannot be read costs an error line, not the run: the
  // synthesised tine plays.
  void useKeptVoice();
  // The volume and room go into the session's settings and onto its master bus.
  void applyTo(Session& session) const;
  // The voice, when one was given, onto the model's tines.
  void applyTo(NoteController& model) const;
};

} // namespace kalimba::host
