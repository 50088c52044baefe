/*
 * Checks MIDI events in memory, without reading a file: the bytes they encode to, the types their
 * bytes map to and the times they accept. Channel messages encode as a status byte and one or two
 * parameters, while meta and system-exclusive events put a variable-length number before their
 * data, so that coding is tested here too. The last test sorts the tracks of a MidiFile, which own
 * their events through pointers to a common base.
 */
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <vector>

#include <gtest/gtest.h>

#include "midi/message_midi_event.h"
#include "midi/meta_midi_event.h"
#include "midi/midi_file.h"
#include "midi/sys_ex_midi_event.h"
#include "midi/variable_length.h"

namespace kalimba {
namespace {

using Bytes = std::vector<std::uint8_t>;

TEST(MidiEvent, MessagesEncodeStatusAndStoredParameters) {
  struct Case {
    std::uint8_t channel;
    NormalType type;
    std::uint8_t p1, p2;
    Bytes expected;
  };
  // The status byte joins kind and channel with OR: 0xC0 and 3 give C3, and 0x90 | 0x13 gives 93
  // where a sum would give A3. Program and ChannelAftertouch encode one parameter, so the 77 below
  // is left out. Kind 7 gives three zero bytes and drops its parameters instead of throwing.
  const Case cases[] = {
      {3, NormalType::Program, 5, 0, {0xC3, 0x05}},
      {9, NormalType::NoteON, 60, 0, {0x99, 0x3C, 0x00}}, // velocity 0 stays a note-on
      {0, NormalType::NoteOFF, 60, 64, {0x80, 0x3C, 0x40}},
      {15, NormalType::NoteAftertouch, 1, 2, {0xAF, 0x01, 0x02}},
      {1, NormalType::Controller, 7, 100, {0xB1, 0x07, 0x64}},
      {2, NormalType::ChannelAftertouch, 9, 77, {0xD2, 0x09}},
      {4, NormalType::PitchBend, 0, 64, {0xE4, 0x00, 0x40}},
      {0x13, NormalType::NoteON, 1, 2, {0x93, 0x01, 0x02}}, // the channel is not masked
      {0, static_cast<NormalType>(7), 1, 2, {0x00, 0x00, 0x00}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.type));
    const MessageMidiEvent e(12, c.channel, c.type, c.p1, c.p2);
    EXPECT_EQ(e.getEventData(), c.expected);
    EXPECT_EQ(e.type(), c.type);
  }
}

TEST(MidiEvent, MetaAndSystemExclusiveCarryTheirLength) {
  const MetaMidiEvent tempo(0, 0x51, {0x07, 0xA1, 0x20});
  EXPECT_EQ(tempo.getEventData(), (Bytes{0xFF, 0x51, 0x03, 0x07, 0xA1, 0x20}));

  const SysExMidiEvent sysex(0, 0xF0, {1, 2, 3, 4, 0xF7});
  // The closing F7 is part of the data, so it counts in the length: 5, not 4.
  EXPECT_EQ(sysex.getEventData(), (Bytes{0xF0, 0x05, 1, 2, 3, 4, 0xF7}));

  const MetaMidiEvent text(0, 0x01, Bytes(200, 'a'));
  const auto encoded = text.getEventData();
  // 200 needs two length bytes, as 200 = 1 * 128 + 72 becomes 81 48; with FF and the type byte
  // that makes 4 + 200.
  ASSERT_EQ(encoded.size(), 204u);
  EXPECT_EQ(encoded[2], 0x81);
  EXPECT_EQ(encoded[3], 0x48);
}

TEST(MidiEvent, MetaTypesMapFromTheirByte) {
  const std::pair<std::uint8_t, MetaType> known[] = {
      {0x00, MetaType::SequenceNumber},   {0x01, MetaType::TextEvent},
      {0x02, MetaType::CopyrightNotice},  {0x03, MetaType::TrackName},
      {0x04, MetaType::InstrumentName},   {0x05, MetaType::LyricText},
      {0x06, MetaType::MarkerText},       {0x07, MetaType::CuePoint},
      {0x20, MetaType::ChannelPrefix},    {0x2F, MetaType::EndOfTrack},
      {0x51, MetaType::TempoSetting},     {0x54, MetaType::SMPTEOffset},
      {0x58, MetaType::TimeSignature},    {0x59, MetaType::KeySignature},
      {0x7F, MetaType::SequencerSpecific}};
  int unknown = 0;
  // Trying all 256 byte values also shows that a byte without a type of its own gives UNKNOWN and
  // does not throw.
  for (int b = 0; b < 256; ++b) {
    const MetaMidiEvent e(0, static_cast<std::uint8_t>(b), {});
    auto expected = MetaType::UNKNOWN;
    for (const auto& [byte, type] : known)
      if (byte == b)
        expected = type;
    EXPECT_EQ(e.getMetaType(), expected) << b;
    // Adds 1 for each true comparison, so 241 bytes must be left without a known type.
    unknown += e.getMetaType() == MetaType::UNKNOWN;
  }
  EXPECT_EQ(unknown, 256 - 15);
  EXPECT_EQ(MetaMidiEvent(0, 0x21, {}).getMetaType(), MetaType::UNKNOWN);
}

TEST(MidiEvent, NegativeTimesAreRefused) {
  // EXPECT_THROW checks only the type of an exception, so the message is compared in a catch
  // block, and FAIL ends the test when nothing is thrown.
  try {
    MessageMidiEvent(-1, 0, NormalType::NoteON, 60, 64);
    FAIL() << "constructed at a negative time";
  } catch (const std::out_of_range& e) {
    EXPECT_STREQ(e.what(), "A MidiEvent must be at a time >= 0");
  }
  SysExMidiEvent e(5, 0xF0, {});
  EXPECT_THROW(e.setAbsoluteTicks(-3), std::out_of_range);
  // A refused time leaves the event unchanged; 0 is the lowest one accepted.
  EXPECT_EQ(e.absoluteTicks(), 5);
  e.setAbsoluteTicks(0);
  EXPECT_EQ(e.absoluteTicks(), 0);
}

TEST(VariableLength, EncodesAndDecodes) {
  // Each byte holds seven bits, highest group first, with bit 7 set on all but the last: 16384 = 1
  // * 128 * 128 becomes 81 80 00. INT64_MAX has 63 value bits, which fill exactly nine groups.
  const std::pair<std::int64_t, Bytes> cases[] = {
      {0, {0x00}},
      {127, {0x7F}},
      {128, {0x81, 0x00}},
      {16383, {0xFF, 0x7F}},
      {16384, {0x81, 0x80, 0x00}},
      {268435455, {0xFF, 0xFF, 0xFF, 0x7F}},
      {268435456, {0x81, 0x80, 0x80, 0x80, 0x00}}, // no limit of four bytes
      {INT64_MAX, {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x7F}},
  };
  for (const auto& [value, bytes] : cases) {
    EXPECT_EQ(VariableLength::ConvertToVariableLength(value), bytes) << value;
    EXPECT_EQ(VariableLength::ConvertToLong(bytes), value) << value;
  }
  // Continuation bits are not looked at; every byte counts.
  EXPECT_EQ(VariableLength::ConvertToLong(Bytes{0x01, 0x01}), 129);
  // No bytes at all read as 0, not as an error.
  EXPECT_EQ(VariableLength::ConvertToLong(Bytes{}), 0);
  // A 1 followed by nine empty groups is 2^63, one more than the largest value that fits.
  EXPECT_THROW(VariableLength::ConvertToLong(
                   Bytes{0x81, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x00}),
               std::overflow_error);
}

TEST(MidiFile, SortingIsStableByTime) {
  MidiFile file;
  auto& events = file.midiTracks().emplace_back().midiEvents;
  // The key records the order of insertion, which tells the two events at tick 10 apart: key 1
  // must stay ahead of key 3.
  for (const auto& [ticks, key] : {std::pair{10, 1}, {0, 2}, {10, 3}, {5, 4}})
    events.push_back(std::make_unique<MessageMidiEvent>(ticks, 0, NormalType::NoteON,
                                                        static_cast<std::uint8_t>(key), 0));
  // The second track must be sorted on its own, which moves its event at time 1 ahead of the one
  // at time 3.
  auto& second = file.midiTracks().emplace_back().midiEvents;
  second.push_back(std::make_unique<MetaMidiEvent>(3, 0x01, Bytes{}));
  second.push_back(std::make_unique<MetaMidiEvent>(1, 0x02, Bytes{}));

  file.sortTrackEvents();

  std::vector<std::pair<std::int64_t, int>> order;
  for (const auto& e : file.midiTracks()[0].midiEvents)
    order.emplace_back(e->absoluteTicks(), dynamic_cast<const MessageMidiEvent&>(*e).parameter1);
  EXPECT_EQ(order, (std::vector<std::pair<std::int64_t, int>>{{0, 2}, {5, 4}, {10, 1}, {10, 3}}));
  EXPECT_EQ(file.midiTracks()[1].midiEvents[0]->absoluteTicks(), 1);
}

} // namespace
} // namespace kalimba
