#pragma once

#include <cstdint>
#include <vector>

#include "midi/meta_type.h"
#include "midi/midi_event.h"

namespace kalimba {

// A meta event (status 0xFF) with its type byte as read and its data.
class MetaMidiEvent : public MidiEvent {
public:
  MetaMidiEvent(std::int64_t absoluteTicks, std::uint8_t metaType, std::vector<std::uint8_t> data);

  std::vector<std::uint8_t> getEventData() const override;
  MetaType getMetaType() const { return metaTypeFromByte(metaType_); }

  // Read access for tools that show the event.
  std::uint8_t metaTypeByte() const { return metaType_; }
  const std::vector<std::uint8_t>& data() const { return data_; }

private:
  std::vector<std::uint8_t> data_;
  std::uint8_t metaType_;
};

} // namespace kalimba
