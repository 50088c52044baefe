/*
 * Serialises the event model into bytes, then hands them to an atomic file write. Each track is
 * built in its own buffer first, because its length goes ahead of its content. The sort works on
 * borrowed pointers, so the model stays unchanged.
 */
#include "midi/midi_writer.h"

#include <algorithm>
#include <string_view>

#include "midi/meta_midi_event.h"
#include "midi/midi_file.h"
#include "midi/variable_length.h"
#include "platform/data/file_ops.h"

namespace kalimba {

namespace {

// Writes the low `bytes` bytes of value, highest first: 480 in two bytes becomes 01 E0.
void putBigEndian(std::vector<std::uint8_t>& out, std::uint32_t value, int bytes) {
  for (int i = bytes - 1; i >= 0; --i)
    out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

} // namespace

std::vector<std::uint8_t> MidiWriter::Encode(const MidiFile& file) {
  const auto& tracks = file.midiTracks();
  std::vector<std::uint8_t> out{'M', 'T', 'h', 'd'};
  putBigEndian(out, 6, 4);
  putBigEndian(out, 1, 2);
  putBigEndian(out, static_cast<std::uint32_t>(tracks.size()), 2);
  putBigEndian(out, file.timeDivision, 2);
  for (const MidiTrack& track : tracks) {
    std::vector<const MidiEvent*> events;
    for (const auto& e : track.midiEvents) {
      const auto* meta = dynamic_cast<const MetaMidiEvent*>(e.get());
      if (!meta || meta->getMetaType() != MetaType::EndOfTrack)
        events.push_back(e.get());
    }
    // The deltas below need ascending ticks; stability keeps events at one tick in their track
    // order, such as a controller before the note it affects.
    std::stable_sort(events.begin(), events.end(), [](const MidiEvent* a, const MidiEvent* b) {
      return a->absoluteTicks() < b->absoluteTicks();
    });
    std::vector<std::uint8_t> chunk;
    std::int64_t now = 0;
    for (const MidiEvent* e : events) {
      const auto delta = VariableLength::ConvertToVariableLength(e->absoluteTicks() - now);
      now = e->absoluteTicks();
      chunk.insert(chunk.end(), delta.begin(), delta.end());
      const auto bytes = e->getEventData();
      chunk.insert(chunk.end(), bytes.begin(), bytes.end());
    }
    // Delta 0 and the End of Track event, so the track closes at the tick of its last kept event.
    // These four bytes count in the chunk length.
    chunk.insert(chunk.end(), {0x00, 0xFF, 0x2F, 0x00});
    out.insert(out.end(), {'M', 'T', 'r', 'k'});
    putBigEndian(out, static_cast<std::uint32_t>(chunk.size()), 4);
    out.insert(out.end(), chunk.begin(), chunk.end());
  }
  return out;
}

void MidiWriter::WriteFile(const MidiFile& file, const std::filesystem::path& path) {
  const auto bytes = Encode(file);
  writeFileAtomically(path,
                      std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

} // namespace kalimba
