#pragma once

#include <cstdint>
#include <string_view>

namespace kalimba {

// The kind of a meta event, mapped from its type byte; every byte without a kind of its own is
// UNKNOWN.
enum class MetaType : std::int32_t {
  SequenceNumber = 0,
  TextEvent = 1,
  CopyrightNotice = 2,
  TrackName = 3,
  InstrumentName = 4,
  LyricText = 5,
  MarkerText = 6,
  CuePoint = 7,
  ChannelPrefix = 8,
  EndOfTrack = 9,
  TempoSetting = 10,
  SMPTEOffset = 11,
  TimeSignature = 12,
  KeySignature = 13,
  SequencerSpecific = 14,
  UNKNOWN = 15,
};

MetaType metaTypeFromByte(std::uint8_t typeByte);

// The enumerator's name, or "" for a value outside the enumeration.
std::string_view metaTypeName(MetaType type);

} // namespace kalimba
