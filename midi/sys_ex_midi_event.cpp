/*
 * Holds a system-exclusive event and rebuilds its bytes for a MIDI file.
 */
#include "midi/sys_ex_midi_event.h"

#include <utility>

#include "midi/variable_length.h"

namespace kalimba {

SysExMidiEvent::SysExMidiEvent(std::int64_t absoluteTicks, std::uint8_t sysexType,
                               std::vector<std::uint8_t> data)
    : MidiEvent(absoluteTicks), data_(std::move(data)), sysexType_(sysexType) {}

std::vector<std::uint8_t> SysExMidiEvent::getEventData() const {
  // The length counts the data alone, not the status byte: 0xF0 with data 43 12 F7 (hex) becomes
  // F0 03 43 12 F7.
  const auto length =
      VariableLength::ConvertToVariableLength(static_cast<std::int64_t>(data_.size()));
  std::vector<std::uint8_t> bytes;
  bytes.reserve(1 + length.size() + data_.size());
  bytes.push_back(sysexType_);
  bytes.insert(bytes.end(), length.begin(), length.end());
  bytes.insert(bytes.end(), data_.begin(), data_.end());
  return bytes;
}

} // namespace kalimba
