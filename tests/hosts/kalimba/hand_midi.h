#pragma once

// MIDI files made by hand for the song import tests: tracks of events at absolute ticks.

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "midi/variable_length.h"
#include "tests/midi/midi_fixtures.h"

namespace kalimba::hand_midi {

using midi_fixtures::Bytes;

// An event of a hand-made track at an absolute tick.
struct HandEvent {
  std::int64_t tick;
  Bytes bytes;
};

inline Bytes handTrack(std::vector<HandEvent> events) {
  std::stable_sort(events.begin(), events.end(),
                   [](const HandEvent& a, const HandEvent& b) { return a.tick < b.tick; });
  Bytes body;
  std::int64_t now = 0;
  for (const HandEvent& e : events) {
    const auto delta = VariableLength::ConvertToVariableLength(e.tick - now);
    now = e.tick;
    body.insert(body.end(), delta.begin(), delta.end());
    body.insert(body.end(), e.bytes.begin(), e.bytes.end());
  }
  return midi_fixtures::track(midi_fixtures::cat({body, midi_fixtures::kEndOfTrack}));
}

inline HandEvent handTempo(std::int64_t tick, int bpm) {
  const auto micros = static_cast<std::uint32_t>(60000000 / bpm);
  return {tick,
          {0xFF, 0x51, 0x03, std::uint8_t(micros >> 16), std::uint8_t(micros >> 8),
           std::uint8_t(micros)}};
}

inline HandEvent handName(const std::string& name) {
  Bytes b{0xFF, 0x03, std::uint8_t(name.size())};
  b.insert(b.end(), name.begin(), name.end());
  return {0, b};
}

// A note as its on and its off; `zeroOff` closes it with a note-on of velocity 0.
inline void handNote(std::vector<HandEvent>& events, std::int64_t tick, std::int64_t length,
                     int key, int channel = 0, bool zeroOff = false) {
  events.push_back({tick, {std::uint8_t(0x90 | channel), std::uint8_t(key), 100}});
  events.push_back(
      {tick + length, {std::uint8_t((zeroOff ? 0x90 : 0x80) | channel), std::uint8_t(key), 0}});
}

// A bass far below the 17-tine model and a tune with chords whose notes are struck a little
// apart, within a sixteenth.
inline Bytes duetFile() {
  std::vector<HandEvent> bass{handName("Bass")};
  for (int i = 0; i < 4; ++i)
    handNote(bass, i * 96, 96, i % 2 == 0 ? 36 : 43, 1);
  std::vector<HandEvent> tune{handName("Tune")};
  handNote(tune, 0, 96, 60);
  handNote(tune, 3, 93, 64);
  handNote(tune, 5, 91, 67);
  handNote(tune, 96, 96, 62);
  handNote(tune, 190, 96, 60);
  handNote(tune, 192, 96, 64);
  return midi_fixtures::cat({midi_fixtures::header(1, 3, 96),
                             handTrack({handName("Duet"), handTempo(0, 120)}), handTrack(bass),
                             handTrack(tune)});
}

} // namespace kalimba::hand_midi
