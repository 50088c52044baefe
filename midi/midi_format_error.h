#pragma once

#include <stdexcept>

namespace kalimba {

// A file that is not a MIDI file this reader can load; the message says why.
class MidiFormatError : public std::runtime_error {
public:
  using std::runtime_error::runtime_error;
};

} // namespace kalimba
