/*
 * Holds one channel message and rebuilds its bytes: a status byte joining kind and channel, then
 * one or two data bytes. The status is written out each time, even if the event was read under
 * running status.
 */
#include "midi/message_midi_event.h"

namespace kalimba {

MessageMidiEvent::MessageMidiEvent(std::int64_t absoluteTicks, std::uint8_t channel,
                                   NormalType type, std::uint8_t parameter1_,
                                   std::uint8_t parameter2_)
    : MidiEvent(absoluteTicks), midiChannel(channel), parameter1(parameter1_),
      parameter2(parameter2_), type_(type) {}

std::vector<std::uint8_t> MessageMidiEvent::getEventData() const {
  // NoteON on channel 3 gives 0x93. The channel must be 0 to 15, or its upper bits would change
  // the kind.
  const auto status = [&](int base) { return static_cast<std::uint8_t>(base | midiChannel); };
  switch (type_) {
  case NormalType::NoteON:
    return {status(0x90), parameter1, parameter2};
  case NormalType::NoteOFF:
    return {status(0x80), parameter1, parameter2};
  case NormalType::NoteAftertouch:
    return {status(0xA0), parameter1, parameter2};
  case NormalType::Controller:
    return {status(0xB0), parameter1, parameter2};
  case NormalType::Program:
    return {status(0xC0), parameter1};
  case NormalType::ChannelAftertouch:
    return {status(0xD0), parameter1};
  case NormalType::PitchBend:
    return {status(0xE0), parameter1, parameter2};
  }
  return {0x00, 0x00, 0x00};
}

} // namespace kalimba
