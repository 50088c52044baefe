/*
 * Maps channel message kinds to names; the switch has no default, so compilers that warn about
 * unhandled enumerators can point out a new one.
 */
#include "midi/normal_type.h"

namespace kalimba {

std::string_view normalTypeName(NormalType type) {
  switch (type) {
  case NormalType::NoteON:
    return "NoteON";
  case NormalType::NoteOFF:
    return "NoteOFF";
  case NormalType::NoteAftertouch:
    return "NoteAftertouch";
  case NormalType::Controller:
    return "Controller";
  case NormalType::Program:
    return "Program";
  case NormalType::ChannelAftertouch:
    return "ChannelAftertouch";
  case NormalType::PitchBend:
    return "PitchBend";
  }
  return "";
}

} // namespace kalimba
