#pragma once

#include <cstdint>
#include <vector>

#include "midi/midi_event.h"
#include "midi/normal_type.h"

namespace kalimba {

// A channel message. Channel and parameters are kept as read, unmasked.
class MessageMidiEvent : public MidiEvent {
public:
  MessageMidiEvent(std::int64_t absoluteTicks, std::uint8_t channel, NormalType type,
                   std::uint8_t parameter1, std::uint8_t parameter2);

  NormalType type() const { return type_; }
  std::vector<std::uint8_t> getEventData() const override;

  std::uint8_t midiChannel;
  std::uint8_t parameter1;
  // 0 for the kinds with one data byte.
  std::uint8_t parameter2;

private:
  NormalType type_;
};

} // namespace kalimba
