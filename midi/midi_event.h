#pragma once

#include <cstdint>
#include <vector>

namespace kalimba {

// An event of a track at an absolute time in ticks. The kinds are MessageMidiEvent (channel
// messages), MetaMidiEvent and SysExMidiEvent.
class MidiEvent {
public:
  virtual ~MidiEvent() = default;

  std::int64_t absoluteTicks() const { return absoluteTicks_; }
  // Throws std::out_of_range for a negative time and keeps the old one.
  void setAbsoluteTicks(std::int64_t ticks);

  // The event as it stands in a track chunk after its delta time.
  virtual std::vector<std::uint8_t> getEventData() const = 0;

protected:
  explicit MidiEvent(std::int64_t absoluteTicks);
  MidiEvent(const MidiEvent&) = default;
  MidiEvent& operator=(const MidiEvent&) = default;

private:
  std::int64_t absoluteTicks_ = 0;
};

} // namespace kalimba
