// Feeds arbitrary bytes to the MIDI loader. The loader may refuse them only with its own format
// error or the stream's end-of-data error; anything else (another exception, a crash, a leak, a
// hang or a huge allocation) is a fault.
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "midi/midi_file.h"
#include "midi/midi_format_error.h"
#include "platform/io/memory_byte_stream.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  auto stream = kalimba::MemoryByteStream::view(std::span(data, size));
  kalimba::MidiFile file;
  try {
    file.loadMidiFromStream(stream);
  } catch (const kalimba::MidiFormatError&) {
  } catch (const kalimba::EndOfDataError&) {
  }
  // Whatever loaded, even partly, must encode and sort.
  std::size_t bytes = 0;
  for (const auto& track : file.midiTracks())
    for (const auto& event : track.midiEvents)
      bytes += event->getEventData().size();
  file.sortTrackEvents();
  return bytes == static_cast<std::size_t>(-1) ? 1 : 0;
}
