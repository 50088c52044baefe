/*
 * Derives a tempo map and a list of notes from a parsed MIDI file. Both passes walk the tracks'
 * events and pick out what they need by dynamic_cast, reading times as absolute ticks. The timing
 * merges tempo changes from the tracks into one ordered list, while the note reader pairs ons with
 * offs within one track at a time and sorts the result across tracks.
 */
#include "midi/midi_notes.h"

#include <algorithm>
#include <map>
#include <tuple>

#include "midi/message_midi_event.h"
#include "midi/meta_midi_event.h"
#include "midi/midi_file.h"
#include "midi/midi_format_error.h"

namespace kalimba {

MidiTiming::MidiTiming(const MidiFile& file) {
  if (file.timeDivision & 0x8000)
    throw MidiFormatError("the file is timed in SMPTE frames, not in beats; only beat-timed files "
                          "can be read as songs");
  if (file.timeDivision == 0)
    throw MidiFormatError("the file's division is 0 ticks a quarter note");
  division_ = file.timeDivision;
  std::vector<Tempo> changes;
  for (const MidiTrack& track : file.midiTracks())
    for (const auto& e : track.midiEvents) {
      const auto* meta = dynamic_cast<const MetaMidiEvent*>(e.get());
      if (!meta || meta->getMetaType() != MetaType::TempoSetting || meta->data().size() < 3)
        continue;
      const auto& d = meta->data();
      // Three bytes, high byte first, give microseconds a quarter note: 07 A1 20 is 500000, or 120
      // beats a minute.
      const std::int64_t micros = (std::int64_t{d[0]} << 16) | (std::int64_t{d[1]} << 8) | d[2];
      if (micros > 0)
        changes.push_back({e->absoluteTicks(), micros});
    }
  // Stable, so changes at one tick keep their file order, which the later-wins rule below relies
  // on.
  std::stable_sort(changes.begin(), changes.end(),
                   [](const Tempo& a, const Tempo& b) { return a.tick < b.tick; });
  // Seeding the default keeps back() valid and covers ticks before the first change; a change at
  // tick 0 replaces it.
  tempos_.push_back({0, 500000});
  for (const Tempo& t : changes) {
    // Of two changes at one tick the later in the file wins.
    if (t.tick == tempos_.back().tick)
      tempos_.back() = t;
    else
      tempos_.push_back(t);
  }
}

std::vector<MidiNote> ReadMidiNotes(const MidiFile& file) {
  std::vector<MidiNote> notes;
  const auto& tracks = file.midiTracks();
  for (std::size_t t = 0; t < tracks.size(); ++t) {
    // Open notes by (channel, key), oldest first, so a key struck twice before its off closes in
    // order.
    std::map<std::pair<int, int>, std::vector<std::size_t>> open;
    std::int64_t last = 0;
    for (const auto& e : tracks[t].midiEvents) {
      last = std::max(last, e->absoluteTicks());
      const auto* m = dynamic_cast<const MessageMidiEvent*>(e.get());
      if (!m || (m->type() != NormalType::NoteON && m->type() != NormalType::NoteOFF))
        continue;
      const int channel = m->midiChannel & 0x0F;
      const int key = m->parameter1 & 0x7F;
      const bool on = m->type() == NormalType::NoteON && m->parameter2 > 0;
      auto& waiting = open[{channel, key}];
      if (on) {
        // An index rather than a pointer, since notes may reallocate as it grows; sorting must
        // therefore wait until the pairing is done.
        waiting.push_back(notes.size());
        notes.push_back({static_cast<int>(t), channel, key, m->parameter2, e->absoluteTicks(),
                         e->absoluteTicks()});
      } else if (!waiting.empty()) {
        // Key 60 struck at 0 and 240 and released at 480 and 720 gives notes 0 to 480 and 240 to
        // 720. An off with nothing waiting is ignored.
        notes[waiting.front()].endTick = e->absoluteTicks();
        waiting.erase(waiting.begin());
      }
    }
    for (auto& [key, waiting] : open)
      for (const std::size_t i : waiting)
        notes[i].endTick = std::max(notes[i].startTick, last);
  }
  std::stable_sort(notes.begin(), notes.end(), [](const MidiNote& a, const MidiNote& b) {
    return std::tie(a.startTick, a.track, a.pitch) < std::tie(b.startTick, b.track, b.pitch);
  });
  return notes;
}

} // namespace kalimba
