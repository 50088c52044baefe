#pragma once

#include <cstdint>
#include <vector>

#include "midi/midi_event.h"

namespace kalimba {

// A system-exclusive event: its status byte as read (0xF0 or 0xF7) and the data after the
// length, closing 0xF7 included when the file has one.
class SysExMidiEvent : public MidiEvent {
public:
  SysExMidiEvent(std::int64_t absoluteTicks, std::uint8_t sysexType,
                 std::vector<std::uint8_t> data);

  std::vector<std::uint8_t> getEventData() const override;

  // Read access for tools that show the event.
  std::uint8_t sysexType() const { return sysexType_; }
  const std::vector<std::uint8_t>& data() const { return data_; }

private:
  std::vector<std::uint8_t> data_;
  std::uint8_t sysexType_;
};

} // namespace kalimba
