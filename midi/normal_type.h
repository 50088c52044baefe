#pragma once

#include <cstdint>
#include <string_view>

namespace kalimba {

// The kind of a channel message. The values are stored, not the status nibbles.
enum class NormalType : std::int32_t {
  NoteON = 0,
  NoteOFF = 1,
  NoteAftertouch = 2,
  Controller = 3,
  Program = 4,
  ChannelAftertouch = 5,
  PitchBend = 6,
};

// The enumerator's name, or "" for a value outside the enumeration.
std::string_view normalTypeName(NormalType type);

} // namespace kalimba
