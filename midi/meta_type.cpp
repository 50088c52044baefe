/*
 * Maps meta type bytes to the MetaType enumeration and enumerators to their names. The bytes have
 * gaps while the enumerators run without one, so the first step needs a switch and the second can
 * index a table.
 */
#include "midi/meta_type.h"

#include <array>

namespace kalimba {

MetaType metaTypeFromByte(std::uint8_t typeByte) {
  switch (typeByte) {
  case 0x00:
    return MetaType::SequenceNumber;
  case 0x01:
    return MetaType::TextEvent;
  case 0x02:
    return MetaType::CopyrightNotice;
  case 0x03:
    return MetaType::TrackName;
  case 0x04:
    return MetaType::InstrumentName;
  case 0x05:
    return MetaType::LyricText;
  case 0x06:
    return MetaType::MarkerText;
  case 0x07:
    return MetaType::CuePoint;
  case 0x20:
    return MetaType::ChannelPrefix;
  case 0x2F:
    return MetaType::EndOfTrack;
  case 0x51:
    return MetaType::TempoSetting;
  case 0x54:
    return MetaType::SMPTEOffset;
  case 0x58:
    return MetaType::TimeSignature;
  case 0x59:
    return MetaType::KeySignature;
  case 0x7F:
    return MetaType::SequencerSpecific;
  // The event itself keeps the raw byte, so a type that maps to UNKNOWN can still be written back
  // unchanged.
  default:
    return MetaType::UNKNOWN;
  }
}

std::string_view metaTypeName(MetaType type) {
  // The order must follow the enumerators' values: TempoSetting is 10 and finds the eleventh
  // entry. A new enumerator needs its name at the same place and a larger array.
  static constexpr std::array<std::string_view, 16> names{
      "SequenceNumber", "TextEvent",    "CopyrightNotice",   "TrackName",
      "InstrumentName", "LyricText",    "MarkerText",        "CuePoint",
      "ChannelPrefix",  "EndOfTrack",   "TempoSetting",      "SMPTEOffset",
      "TimeSignature",  "KeySignature", "SequencerSpecific", "UNKNOWN"};
  const auto index = static_cast<std::int32_t>(type);
  if (index < 0 || index >= static_cast<std::int32_t>(names.size()))
    return "";
  return names[static_cast<std::size_t>(index)];
}

} // namespace kalimba
