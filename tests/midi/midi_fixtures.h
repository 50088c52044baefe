/*
 * Builds MIDI files from small helpers and lists them with the outcome of loading each. header and
 * track wrap bytes in chunks, cat joins them, and oneTrack does all of this for one track, so most
 * cases spell out only the event bytes they are about. A failing case also lists the events and
 * tracks that remain from before the error. Error texts contain offsets from the start of the
 * file, so a change to a helper's layout shifts them.
 */
#pragma once

// Small MIDI files as bytes, with what the loader must make of them. Shared by the loader tests
// and the fuzzer's seed corpus.

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

namespace kalimba::midi_fixtures {

using Bytes = std::vector<std::uint8_t>;

// Joins the parts in the order given; an empty part adds nothing.
inline Bytes cat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const auto& p : parts)
    out.insert(out.end(), p.begin(), p.end());
  return out;
}

// "MThd", length 6, format word, track count, division.
inline Bytes header(std::uint16_t format, std::uint16_t tracks, std::uint16_t division = 96) {
  // Words go high byte first, so a division of 480 becomes 01 E0. The format is not limited to one
  // byte: 0x0100 is written as 01 00, which one case below needs.
  return {'M',
          'T',
          'h',
          'd',
          0,
          0,
          0,
          6,
          static_cast<std::uint8_t>(format >> 8),
          static_cast<std::uint8_t>(format),
          static_cast<std::uint8_t>(tracks >> 8),
          static_cast<std::uint8_t>(tracks),
          static_cast<std::uint8_t>(division >> 8),
          static_cast<std::uint8_t>(division)};
}

// A track chunk around `events` with a true length (or `length` when given).
inline Bytes track(const Bytes& events, std::int64_t length = -1) {
  // Only a negative length means "measure the events". Other values are written as they are, even
  // when they do not match: 1000 becomes 00 00 03 E8 in front of a track of eight bytes. The
  // length takes four bytes, high byte first.
  const auto n =
      static_cast<std::uint32_t>(length < 0 ? static_cast<std::int64_t>(events.size()) : length);
  return cat(
      {{'M', 'T', 'r', 'k', static_cast<std::uint8_t>(n >> 24), static_cast<std::uint8_t>(n >> 16),
        static_cast<std::uint8_t>(n >> 8), static_cast<std::uint8_t>(n)},
       events});
}

// Brings its own delta time of 0, so it can directly follow a complete event.
inline const Bytes kEndOfTrack{0x00, 0xFF, 0x2F, 0x00};

// One format 1 file with a single track of `events` followed by End of Track.
inline Bytes oneTrack(const Bytes& events) {
  // The events start at offset 22 (0x16), after 14 bytes of header and 8 of track tag and length.
  // The positions in the error texts below count on this.
  return cat({header(1, 1), track(cat({events, kEndOfTrack}))});
}

// The braced lists in loaderCases fill these fields by position, so a new field belongs at the
// end. A successful case with the default division can leave out the last two.
struct LoaderCase {
  const char* name;
  Bytes file;
  // Every stored event, track by track, as "track: tick kind ..." (see the tests' describe).
  std::vector<std::string> events;
  // Tracks present after the load, failed or not. Format 0 gives sixteen whatever its header says,
  // and in format 1 the track being read when an error occurs already counts. A refused header
  // leaves none.
  std::size_t trackCount = 0;
  // Empty when the load succeeds.
  std::string error = {};
  // Must match the file's header, which also defaults to 96.
  std::uint16_t division = 96;
};

// The successes pin down running status: a data byte where a status could stand reuses the last
// channel status. After B3 07 64 and a meta event, 0A 20 is still Controller 10 with value 32 on
// channel 3; before any status it counts as a note-off on channel 0. Kinds with one data byte list
// 0 as their second parameter. Messages are written in decimal, meta and system-exclusive bytes in
// hex, and End of Track does not appear among the events.
inline std::vector<LoaderCase> loaderCases() {
  // Delta 0, then three data bytes: 07 A1 20 is 500000 microseconds for a quarter note.
  const Bytes tempo{0x00, 0xFF, 0x51, 0x03, 0x07, 0xA1, 0x20};
  const Bytes timeSignature{0x00, 0xFF, 0x58, 0x04, 0x04, 0x02, 0x18, 0x08};
  // All 63 value bits are set, so any further tick overflows: the tick-sum case adds 1 and must
  // fail. The same bytes also serve as a system-exclusive length.
  const Bytes maxDelta{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x7F}; // 2^63 - 1
  // What an error's offset points at depends on its kind. A bad status is reported one past
  // itself: F1 stands at 0x17 and gives 0x18. Missing data gives the place of the failed read:
  // seven event bytes from 0x16 end at 0x1D. An oversized quantity or time gives the start of that
  // quantity. The size of a quantity is judged after its last byte, so one that is both too large
  // and cut off reports the end of data. Leading zero groups do not count against the limit.
  return {
      {"format 1 keeps tracks in file order without End of Track",
       cat({header(1, 2, 480), track(cat({tempo, kEndOfTrack})),
            track(cat({{0x00, 0x91, 0x40, 0x50, 0x60, 0x81, 0x40, 0x00}, kEndOfTrack}))}),
       {"0: 0 meta 51 07A120", "1: 0 NoteON 1 64 80", "1: 96 NoteOFF 1 64 0"},
       2,
       {},
       480},
      {"format 0 splits channels into sixteen tracks, meta in track 0",
       cat({header(0, 1), track(cat({tempo,
                                     timeSignature,
                                     {0x00, 0x90, 0x3C, 0x40, 0x00, 0x99, 0x24, 0x64, 0x10, 0x80,
                                      0x3C, 0x00, 0x00, 0x89, 0x24, 0x00},
                                     kEndOfTrack}))}),
       {"0: 0 meta 51 07A120", "0: 0 meta 58 04021808", "0: 0 NoteON 0 60 64",
        "0: 16 NoteOFF 0 60 0", "9: 0 NoteON 9 36 100", "9: 16 NoteOFF 9 36 0"},
       16},
      {"running status repeats a note-on; velocity 0 stays a note-on",
       oneTrack({0x00, 0x90, 0x3C, 0x40, 0x00, 0x3C, 0x00}),
       {"0: 0 NoteON 0 60 64", "0: 0 NoteON 0 60 0"},
       1},
      {"running status of a one-byte kind reads one byte",
       oneTrack({0x00, 0xC5, 0x10, 0x00, 0x20, 0x00, 0xD5, 0x30, 0x05, 0x31}),
       {"0: 0 Program 5 16 0", "0: 0 Program 5 32 0", "0: 0 ChannelAftertouch 5 48 0",
        "0: 5 ChannelAftertouch 5 49 0"},
       1},
      {"running status before any status is a note-off on channel 0",
       oneTrack({0x00, 0x3C, 0x40}),
       {"0: 0 NoteOFF 0 60 64"},
       1},
      {"meta and system-exclusive events keep running status",
       oneTrack({0x00, 0xB3, 0x07, 0x64, 0x00, 0xFF, 0x01, 0x02, 'h',  'i',  0x00,
                 0x0A, 0x20, 0x00, 0xF0, 0x03, 0x7E, 0x01, 0xF7, 0x00, 0x0B, 0x30}),
       {"0: 0 Controller 3 7 100", "0: 0 meta 01 6869", "0: 0 Controller 3 10 32",
        "0: 0 sysex F0 7E01F7", "0: 0 Controller 3 11 48"},
       1},
      {"every kind of channel message and both system-exclusive forms",
       oneTrack({0x00, 0x8F, 0x01, 0x02, 0x00, 0x9E, 0x03, 0x04, 0x00, 0xAD, 0x05,
                 0x06, 0x00, 0xBC, 0x07, 0x08, 0x00, 0xCB, 0x09, 0x00, 0xDA, 0x0A,
                 0x00, 0xE9, 0x00, 0x40, 0x00, 0xF7, 0x02, 0x43, 0xF7}),
       {"0: 0 NoteOFF 15 1 2", "0: 0 NoteON 14 3 4", "0: 0 NoteAftertouch 13 5 6",
        "0: 0 Controller 12 7 8", "0: 0 Program 11 9 0", "0: 0 ChannelAftertouch 10 10 0",
        "0: 0 PitchBend 9 0 64", "0: 0 sysex F7 43F7"},
       1},
      {"data bytes with bit 7 set are kept as read",
       oneTrack({0x00, 0x90, 0x3C, 0xC0}),
       {"0: 0 NoteON 0 60 192"},
       1},
      {"a delta time in five bytes",
       oneTrack({0x81, 0x80, 0x80, 0x80, 0x00, 0x90, 0x3C, 0x40}),
       {"0: 268435456 NoteON 0 60 64"},
       1},
      {"format word 01 00 is format 0 (only its low byte counts)",
       cat({header(0x0100, 1), track(cat({{0x00, 0x92, 0x3C, 0x40}, kEndOfTrack}))}),
       {"2: 0 NoteON 2 60 64"},
       16},
      {"the chunk length is ignored; End of Track decides",
       cat({header(1, 2), track(cat({{0x00, 0x90, 0x3C, 0x40}, kEndOfTrack}), 1),
            track(cat({{0x00, 0x90, 0x3E, 0x40}, kEndOfTrack}), 1000)}),
       {"0: 0 NoteON 0 60 64", "1: 0 NoteON 0 62 64"},
       2},
      {"format 0 reads nothing after its End of Track",
       cat({header(0, 3),
            track(cat({{0x00, 0x90, 0x3C, 0x40}, kEndOfTrack})),
            {'j', 'u', 'n', 'k'}}),
       {"0: 0 NoteON 0 60 64"},
       16},
      {"a long quantity of zero groups is zero",
       oneTrack({0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x00, 0x90, 0x3C,
                 0x40}),
       {"0: 0 NoteON 0 60 64"},
       1},
      {"the largest time is accepted",
       oneTrack(cat({maxDelta, {0x90, 0x3C, 0x40}})),
       {"0: 9223372036854775807 NoteON 0 60 64"},
       1},

      {"not a MIDI file",
       {'R', 'I', 'F', 'F', 0, 0, 0, 6, 0, 1, 0, 1, 0, 96},
       {},
       0,
       "MThd string wasn't found in the MIDI header!"},
      {"a file shorter than its tag",
       {'M', 'T', 'h'},
       {},
       0,
       "MThd string wasn't found in the MIDI header!"},
      {"header length 7",
       {'M', 'T', 'h', 'd', 0, 0, 0, 7, 0, 1, 0, 1, 0, 96},
       {},
       0,
       "MThd chunk size not #0x6!"},
      {"header ends inside its length",
       {'M', 'T', 'h', 'd', 0, 0},
       {},
       0,
       "MThd chunk size not #0x6!"},
      {"no tracks", header(1, 0), {}, 0, "The MIDI has no tracks to convert!"},
      {"header ends before the track count",
       {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 1},
       {},
       0,
       "The MIDI has no tracks to convert!"},
      {"format 2",
       cat({header(2, 1), track(kEndOfTrack)}),
       {},
       0,
       "MIDI type 2 is not supported by this program!"},
      {"format 3", cat({header(3, 1), track(kEndOfTrack)}), {}, 0, "Invalid MIDI type!"},
      {"track without its tag",
       cat({header(1, 1), {'M', 'T', 'r', 'x', 0, 0, 0, 4}, kEndOfTrack}),
       {},
       1,
       "Track doesn't start with MTrk string!"},
      {"a missing second track keeps the first and the new empty one",
       cat({header(1, 2), track(cat({{0x00, 0x90, 0x3C, 0x40}, kEndOfTrack}))}),
       {"0: 0 NoteON 0 60 64"},
       2,
       "Track doesn't start with MTrk string!"},
      {"format 0 track without its tag",
       cat({header(0, 1), {'M', 'T', 'r', 'x'}}),
       {},
       16,
       "Track doesn't start with MTrk string!"},
      {"status F8 at 0x1F",
       cat({header(1, 1), track({0x00, 0x90, 0x3C, 0x40, 0x00, 0x90, 0x3E, 0x40, 0x00, 0xF8})}),
       {"0: 0 NoteON 0 60 64", "0: 0 NoteON 0 62 64"},
       1,
       "Bad MIDI event at 0x00000020: 0xF8"},
      {"status F1", oneTrack({0x00, 0xF1}), {}, 1, "Bad MIDI event at 0x00000018: 0xF1"},
      {"status FE", oneTrack({0x00, 0xFE}), {}, 1, "Bad MIDI event at 0x00000018: 0xFE"},
      {"data ends before End of Track",
       cat({header(1, 1), track({0x00, 0x90, 0x3C, 0x40, 0x00, 0x90, 0x3E})}),
       {"0: 0 NoteON 0 60 64"},
       1,
       "Unexpected end of data at 0x0000001D: 1 bytes wanted, 0 left"},
      {"a meta length beyond the data fails before allocating",
       cat({header(1, 1), track({0x00, 0xFF, 0x01, 0xFF, 0xFF, 0xFF, 0xFF, 0x0F, 'a'})}),
       {},
       1,
       "Unexpected end of data at 0x0000001E: 34359738255 bytes wanted, 1 left"},
      {"a system-exclusive length of 2^63 - 1 fails before allocating",
       cat({header(1, 1), track(cat({{0x00, 0xF0}, maxDelta, {0xF7}}))}),
       {},
       1,
       "Unexpected end of data at 0x00000021: 9223372036854775807 bytes wanted, 1 left"},
      {"a quantity beyond 64 bits",
       oneTrack({0x81, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x00, 0x90, 0x3C, 0x40}),
       {},
       1,
       "Variable-length value at 0x00000016 does not fit in 64 bits!"},
      {"a quantity beyond 64 bits cut off by the end of data",
       cat({header(1, 1), track({0x81, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80})}),
       {},
       1,
       "Unexpected end of data at 0x00000020: 1 bytes wanted, 0 left"},
      {"a tick sum beyond 64 bits",
       oneTrack(cat({maxDelta, {0x90, 0x3C, 0x40, 0x01, 0x3E, 0x40}})),
       {"0: 9223372036854775807 NoteON 0 60 64"},
       1,
       "Event time at 0x00000022 does not fit in 64 bits!"},
  };
}

} // namespace kalimba::midi_fixtures
