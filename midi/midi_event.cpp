/*
 * Keeps event times from being negative: construction goes through the setter, which checks before
 * it stores.
 */
#include "midi/midi_event.h"

#include <stdexcept>

namespace kalimba {

MidiEvent::MidiEvent(std::int64_t absoluteTicks) {
  setAbsoluteTicks(absoluteTicks);
}

void MidiEvent::setAbsoluteTicks(std::int64_t ticks) {
  if (ticks < 0)
    throw std::out_of_range("A MidiEvent must be at a time >= 0");
  absoluteTicks_ = ticks;
}

} // namespace kalimba
