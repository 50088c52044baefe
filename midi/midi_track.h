#pragma once

#include <memory>
#include <vector>

#include "midi/midi_event.h"

namespace kalimba {

// One track's events; the track owns them.
struct MidiTrack {
  std::vector<std::unique_ptr<MidiEvent>> midiEvents;
};

} // namespace kalimba
