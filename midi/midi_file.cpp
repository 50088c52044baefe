/*
 * Lets MidiLoader fill the track list and division in place, and sorts events on request.
 */
#include "midi/midi_file.h"

#include <algorithm>

#include "midi/midi_loader.h"

namespace kalimba {

void MidiFile::loadMidiFromStream(ByteStream& stream) {
  MidiLoader::loadFromStream(stream, midiTracks_, timeDivision);
}

void MidiFile::loadMidiFromFile(const std::filesystem::path& path) {
  MidiLoader::loadFromFile(path, midiTracks_, timeDivision);
}

void MidiFile::sortTrackEvents() {
  for (auto& track : midiTracks_) {
    // Stability matters: a NoteOFF and a NoteON at the same tick must not swap, or a repeated note
    // could be cut off.
    std::stable_sort(
        track.midiEvents.begin(), track.midiEvents.end(),
        [](const auto& a, const auto& b) { return a->absoluteTicks() < b->absoluteTicks(); });
  }
}

} // namespace kalimba
