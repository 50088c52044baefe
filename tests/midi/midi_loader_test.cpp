/*
 * Runs the MIDI loader over fixture bytes and compares the result as text. Each loaded event
 * becomes one line through describe, so a mismatch prints readable events, and the expected lists
 * are written in that same form. The first two tests read from memory. The MidiFileOnDisk tests
 * write real files into a scratch folder, to cover loading by path, errors from opening, and
 * agreement between the file and memory routes.
 */
#include <cinttypes>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>
#include <vector>

#include <gtest/gtest.h>

#include "midi/message_midi_event.h"
#include "midi/meta_midi_event.h"
#include "midi/midi_file.h"
#include "midi/midi_format_error.h"
#include "midi/midi_loader.h"
#include "midi/sys_ex_midi_event.h"
#include "platform/io/memory_byte_stream.h"
#include "tests/midi/midi_fixtures.h"
#include "tests/support/temp_folder.h"

namespace kalimba {
namespace {

using midi_fixtures::Bytes;

// Two uppercase digits per byte without a separator: {0x0A, 0xFF} gives "0AFF". Empty data gives
// an empty string, so a meta or sysex line without data ends in a space.
std::string hex(const std::vector<std::uint8_t>& data) {
  std::string text;
  char b[4];
  for (const auto v : data) {
    std::snprintf(b, sizeof b, "%02X", v);
    text += b;
  }
  return text;
}

std::string describe(std::size_t track, const MidiEvent& e) {
  // A 64-bit track index takes at most 20 digits and the ticks 20 characters; with three
  // characters of punctuation and the terminator that is 44 bytes, so nothing is cut off.
  char head[48];
  std::snprintf(head, sizeof head, "%zu: %" PRId64 " ", track, e.absoluteTicks());
  std::string text = head;
  if (const auto* m = dynamic_cast<const MessageMidiEvent*>(&e)) {
    return text + std::string(normalTypeName(m->type())) + " " + std::to_string(m->midiChannel) +
           " " + std::to_string(m->parameter1) + " " + std::to_string(m->parameter2);
  }
  if (const auto* meta = dynamic_cast<const MetaMidiEvent*>(&e))
    return text + "meta " + hex({meta->metaTypeByte()}) + " " + hex(meta->data());
  // The reference cast throws std::bad_cast for an event of any other type, so an unknown kind
  // fails the test.
  const auto& sysex = dynamic_cast<const SysExMidiEvent&>(e);
  return text + "sysex " + hex({sysex.sysexType()}) + " " + hex(sysex.data());
}

std::vector<std::string> describe(const std::vector<MidiTrack>& tracks) {
  std::vector<std::string> lines;
  for (std::size_t t = 0; t < tracks.size(); ++t)
    for (const auto& e : tracks[t].midiEvents)
      lines.push_back(describe(t, *e));
  return lines;
}

TEST(MidiLoader, FixturesLoadAsExpected) {
  for (const auto& c : midi_fixtures::loaderCases()) {
    SCOPED_TRACE(c.name);
    auto stream = MemoryByteStream::view(c.file);
    // Stale content and division show that a load starts from an empty list.
    std::vector<MidiTrack> tracks(3);
    std::uint16_t division = 7;
    std::string error;
    try {
      MidiLoader::loadFromStream(stream, tracks, division);
    } catch (const MidiFormatError& e) {
      error = e.what();
    } catch (const EndOfDataError& e) {
      error = e.what();
    }
    EXPECT_EQ(error, c.error);
    // Compared after a failed load too, so each case also fixes which events an error leaves in
    // the list.
    EXPECT_EQ(describe(tracks), c.events);
    // A track without events adds no line above, so the number of tracks needs its own check.
    EXPECT_EQ(tracks.size(), c.trackCount);
    if (c.error.empty()) {
      EXPECT_EQ(division, c.division);
    }
  }
}

TEST(MidiLoader, EndOfDataIsItsOwnErrorType) {
  // The track's only byte is a delta time of zero, so the data runs out where an event should
  // begin.
  const auto file = midi_fixtures::cat({midi_fixtures::header(1, 1), midi_fixtures::track({0x00})});
  auto stream = MemoryByteStream::view(file);
  std::vector<MidiTrack> tracks;
  std::uint16_t division = 0;
  EXPECT_THROW(MidiLoader::loadFromStream(stream, tracks, division), EndOfDataError);
}

class MidiFileOnDisk : public ::testing::Test {
protected:
  std::filesystem::path write(const std::string& name, const Bytes& bytes) {
    const auto path = dir_ / name;
    // The temporary stream closes at the end of the statement, so the bytes are on disk before a
    // test opens the path.
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
    return path;
  }

  // Must stay above dir_: members are initialized in declaration order, and dir_ refers to a path
  // obtained from scratch_.
  testing::TempFolder scratch_{"kalimba-midi-file"};
  const std::filesystem::path& dir_ = scratch_.path();
};

TEST_F(MidiFileOnDisk, LoadsThroughTheFileEntry) {
  // The second event has no status byte: after delta 0x10 comes key 0x3C, so running status
  // repeats 0x90. Its velocity of 0 is still expected as NoteON at tick 16, and the end of track
  // does not appear as an event.
  const auto path =
      write("two.mid",
            midi_fixtures::cat(
                {midi_fixtures::header(1, 1, 0xE250),
                 midi_fixtures::track(midi_fixtures::cat(
                     {{0x00, 0x90, 0x3C, 0x40, 0x10, 0x3C, 0x00}, midi_fixtures::kEndOfTrack}))}));
  MidiFile file;
  file.loadMidiFromFile(path);
  EXPECT_EQ(file.timeDivision, 0xE250); // SMPTE form, copied raw
  ASSERT_EQ(file.midiTracks().size(), 1u);
  EXPECT_EQ(describe(file.midiTracks()),
            (std::vector<std::string>{"0: 0 NoteON 0 60 64", "0: 16 NoteON 0 60 0"}));
}

TEST_F(MidiFileOnDisk, OpenErrorsPassThrough) {
  std::vector<MidiTrack> tracks;
  std::uint16_t division = 0;
  EXPECT_THROW(MidiLoader::loadFromFile(dir_ / "missing.mid", tracks, division), std::system_error);
  EXPECT_THROW(MidiLoader::loadFromFile(dir_, tracks, division), std::system_error);
}

TEST_F(MidiFileOnDisk, FileAndMemoryGiveTheSameEvents) {
  // Larger than the file stream's buffer, so reads cross window boundaries.
  Bytes events;
  // Each round adds nine bytes and two events: a note one tick later and a one-byte text event on
  // the same tick. That makes 540,000 bytes and 120,000 events. The modulo keeps the key below
  // 0x80, as a MIDI data byte must be.
  for (int i = 0; i < 60000; ++i) {
    const auto key = static_cast<std::uint8_t>(i % 128);
    events.insert(events.end(), {0x01, 0x90, key, 0x40, 0x00, 0xFF, 0x01, 0x01, key});
  }
  const auto bytes = midi_fixtures::cat(
      {midi_fixtures::header(1, 1),
       midi_fixtures::track(midi_fixtures::cat({events, midi_fixtures::kEndOfTrack}))});
  MidiFile fromFile;
  fromFile.loadMidiFromFile(write("big.mid", bytes));
  MidiFile fromMemory;
  auto stream = MemoryByteStream::view(bytes);
  fromMemory.loadMidiFromStream(stream);
  // Without this count, the comparison below would also pass if both routes lost the same events.
  EXPECT_EQ(fromFile.midiTracks()[0].midiEvents.size(), 120000u);
  EXPECT_EQ(describe(fromFile.midiTracks()), describe(fromMemory.midiTracks()));
}

} // namespace
} // namespace kalimba
