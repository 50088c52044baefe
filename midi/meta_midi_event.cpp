/*
 * Keeps a meta event's type byte and data, and writes them back as 0xFF, the type, a
 * variable-length size and the data.
 */
#include "midi/meta_midi_event.h"

#include <utility>

#include "midi/variable_length.h"

namespace kalimba {

MetaMidiEvent::MetaMidiEvent(std::int64_t absoluteTicks, std::uint8_t metaType,
                             std::vector<std::uint8_t> data)
    : MidiEvent(absoluteTicks), data_(std::move(data)), metaType_(metaType) {}

std::vector<std::uint8_t> MetaMidiEvent::getEventData() const {
  const auto length =
      VariableLength::ConvertToVariableLength(static_cast<std::int64_t>(data_.size()));
  std::vector<std::uint8_t> bytes;
  bytes.reserve(2 + length.size() + data_.size());
  // Three data bytes under type 0x03 come out as FF 03 03 and then the data.
  bytes.push_back(0xFF);
  bytes.push_back(metaType_);
  bytes.insert(bytes.end(), length.begin(), length.end());
  bytes.insert(bytes.end(), data_.begin(), data_.end());
  return bytes;
}

} // namespace kalimba
