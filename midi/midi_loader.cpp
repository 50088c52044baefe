/*
 * Parses a MIDI file from a byte stream into tracks. The header is checked first, then the format
 * picks one of two paths, both of which end in readTrack: format 1 fills one track per chunk,
 * while format 0 spreads a single chunk over sixteen. Header fields are read at fixed offsets, and
 * from the first chunk on the stream is read straight through, so each event must consume exactly
 * its own bytes. Delta times are summed into absolute ticks on the way.
 */
#include "midi/midi_loader.h"

#include <array>
#include <cinttypes>
#include <cstdio>
#include <limits>
#include <memory>
#include <string>
#include <string_view>

#include "midi/message_midi_event.h"
#include "midi/meta_midi_event.h"
#include "midi/midi_format_error.h"
#include "midi/sys_ex_midi_event.h"
#include "platform/io/file_byte_stream.h"

namespace kalimba {

namespace {

constexpr auto kMaxTicks = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());

std::string hex8(std::uint64_t value) {
  // A 64-bit value takes at most 16 hex digits, so 24 characters leave room for the terminator.
  char text[24];
  std::snprintf(text, sizeof text, "%08" PRIX64, value);
  return text;
}

// Reads `N` bytes where fewer may be left; missing bytes stay 0.
template <std::size_t N> std::array<std::uint8_t, N> readPadded(ByteStream& stream) {
  std::array<std::uint8_t, N> bytes{};
  stream.read(bytes);
  return bytes;
}

bool isTag(const std::array<std::uint8_t, 4>& bytes, std::string_view tag) {
  for (std::size_t i = 0; i < 4; ++i)
    if (bytes[i] != static_cast<std::uint8_t>(tag[i]))
      return false;
  return true;
}

// Status nibbles 8 to E in order.
constexpr std::array<NormalType, 7> kKindOfNibble{
    NormalType::NoteOFF,    NormalType::NoteON,  NormalType::NoteAftertouch,
    NormalType::Controller, NormalType::Program, NormalType::ChannelAftertouch,
    NormalType::PitchBend};

bool hasOneDataByte(NormalType kind) {
  return kind == NormalType::Program || kind == NormalType::ChannelAftertouch;
}

} // namespace

void MidiLoader::loadFromFile(const std::filesystem::path& path, std::vector<MidiTrack>& tracks,
                              std::uint16_t& division) {
  // The stream closes the file on every way out.
  FileByteStream stream(path);
  loadFromStream(stream, tracks, division);
}

void MidiLoader::loadFromStream(ByteStream& stream, std::vector<MidiTrack>& tracks,
                                std::uint16_t& division) {
  // Cleared before any check, so a failed load does not leave the previous file's tracks behind.
  tracks.clear();
  verifyMidi(stream);
  switch (getMidiType(stream)) {
  case 0:
    loadAndConvertTypeZero(stream, tracks, division);
    break;
  case 1:
    loadDirectly(stream, tracks, division);
    break;
  case 2:
    throw MidiFormatError("MIDI type 2 is not supported by this program!");
  default:
    throw MidiFormatError("Invalid MIDI type!");
  }
}

void MidiLoader::verifyMidi(ByteStream& stream) {
  stream.seek(0);
  // A tag cut short is padded with zeros and so fails here as a format error.
  if (!isTag(readPadded<4>(stream), "MThd"))
    throw MidiFormatError("MThd string wasn't found in the MIDI header!");

  stream.seek(4);
  // The length must be exactly 6, since the fixed offsets used later and the first track chunk at
  // 14 depend on it.
  for (const int expected : {0x00, 0x00, 0x00, 0x06}) {
    if (stream.readByte() != expected)
      throw MidiFormatError("MThd chunk size not #0x6!");
  }

  stream.seek(10);
  if (loadBigEndianUshort(readPadded<2>(stream)) == 0)
    throw MidiFormatError("The MIDI has no tracks to convert!");
}

std::int32_t MidiLoader::getMidiType(ByteStream& stream) {
  // Only the low byte of the format word counts.
  stream.seek(9);
  return stream.readByte();
}

void MidiLoader::loadDirectly(ByteStream& stream, std::vector<MidiTrack>& tracks,
                              std::uint16_t& division) {
  stream.seek(10);
  const auto trackCount = loadBigEndianUshort(readPadded<2>(stream));
  // Follows the track count directly and leaves the stream at offset 14, where the first chunk
  // starts.
  division = loadBigEndianUshort(readPadded<2>(stream));
  for (std::uint32_t i = 0; i < trackCount; ++i) {
    // Added before reading, because readTrack writes to the last track in the list.
    tracks.emplace_back();
    readTrack(stream, tracks, false);
  }
}

void MidiLoader::loadAndConvertTypeZero(ByteStream& stream, std::vector<MidiTrack>& tracks,
                                        std::uint16_t& division) {
  stream.seek(12);
  division = loadBigEndianUshort(readPadded<2>(stream));
  // The channel number, 0 to 15, indexes this list, so all sixteen tracks must exist before
  // reading starts. Channels without messages leave theirs empty.
  tracks.resize(16);
  // Whatever the header announces, the first track chunk is the whole file.
  readTrack(stream, tracks, true);
}

std::int64_t MidiLoader::readVariableLengthValue(ByteStream& reader) {
  const auto start = reader.position();
  std::uint64_t result = 0;
  bool overflow = false;
  // Each byte gives seven bits, highest group first, and a clear top bit marks the last one: 0x81
  // 0x48 gives 1 * 128 + 72 = 200.
  for (;;) {
    const auto b = reader.readUint8();
    // Tested before the shift, which could push bits out of the top. The flag stays set because a
    // wrapped result may look small again.
    if (result > (kMaxTicks >> 7))
      overflow = true;
    result = (result << 7) | (b & 0x7Fu);
    if ((b & 0x80) == 0)
      break;
  }
  // Reported only once the quantity has ended, so a quantity cut off by the end of the data
  // still fails as end of data.
  if (overflow)
    throw MidiFormatError("Variable-length value at 0x" + hex8(start) +
                          " does not fit in 64 bits!");
  return static_cast<std::int64_t>(result);
}

std::uint16_t MidiLoader::loadBigEndianUshort(std::span<const std::uint8_t> bytes) {
  // The high byte comes first: 0x01 0xE0 gives 480.
  return static_cast<std::uint16_t>((bytes[0] << 8) | bytes[1]);
}

std::int32_t MidiLoader::loadBigEndianInt(std::span<const std::uint8_t> bytes) {
  // Widened to unsigned first: a byte of 0x80 or more shifted by 24 would not fit a signed int.
  const auto value = (std::uint32_t{bytes[0]} << 24) | (std::uint32_t{bytes[1]} << 16) |
                     (std::uint32_t{bytes[2]} << 8) | std::uint32_t{bytes[3]};
  return static_cast<std::int32_t>(value);
}

void MidiLoader::readTrack(ByteStream& stream, std::vector<MidiTrack>& tracks,
                           bool splitByChannel) {
  if (!isTag(readPadded<4>(stream), "MTrk"))
    throw MidiFormatError("Track doesn't start with MTrk string!");
  // The chunk length is not trusted: the End of Track event ends the track.
  static_cast<void>(loadBigEndianInt(readPadded<4>(stream)));

  // These references hold because the track list does not change size while a chunk is read.
  auto& own = tracks.back().midiEvents;
  auto& other = splitByChannel ? tracks.front().midiEvents : own;
  std::int64_t ticks = 0;
  std::uint8_t channel = 0;
  // Running status starts afresh with each track. A data byte before any status byte is taken as a
  // NoteOFF on channel 0.
  auto running = NormalType::NoteOFF;

  const auto addMessage = [&](NormalType kind, std::uint8_t first) {
    // Kinds with one data byte must not read a second, or the next delta time would be taken for a
    // parameter.
    const std::uint8_t second = hasOneDataByte(kind) ? 0 : stream.readUint8();
    auto& events = splitByChannel ? tracks[channel].midiEvents : own;
    events.push_back(std::make_unique<MessageMidiEvent>(ticks, channel, kind, first, second));
  };

  for (;;) {
    const auto deltaAt = stream.position();
    const auto delta = readVariableLengthValue(stream);
    // Compares with the room left rather than the sum, so the addition below cannot overflow.
    if (static_cast<std::uint64_t>(delta) > kMaxTicks - static_cast<std::uint64_t>(ticks))
      throw MidiFormatError("Event time at 0x" + hex8(deltaAt) + " does not fit in 64 bits!");
    ticks += delta;

    const auto b = stream.readUint8();
    if (b == 0xF0 || b == 0xF7) {
      const auto length = readVariableLengthValue(stream);
      auto data = stream.readBytes(static_cast<std::uint64_t>(length));
      // The leading byte is kept to tell an 0xF0 event from an 0xF7 one.
      other.push_back(std::make_unique<SysExMidiEvent>(ticks, b, std::move(data)));
    } else if (b == 0xFF) {
      const auto metaType = stream.readUint8();
      const auto length = readVariableLengthValue(stream);
      auto data = stream.readBytes(static_cast<std::uint64_t>(length));
      // Tested after the data is read, so the stream stands at the next chunk on return. The End
      // of Track event is not stored, and neither is its time.
      if (metaType == 0x2F)
        return;
      other.push_back(std::make_unique<MetaMidiEvent>(ticks, metaType, std::move(data)));
    } else if (b >= 0x80 && b <= 0xEF) {
      // 0x93 gives channel 3 and, from nibble 9, index 1 of the table: NoteON. Channel and kind
      // both stay in force for running status; system-exclusive and meta events leave them alone.
      channel = b & 0x0F;
      const auto kind = kKindOfNibble[static_cast<std::size_t>((b >> 4) - 8)];
      addMessage(kind, stream.readUint8());
      running = kind;
    } else if (b < 0x80) {
      // Running status: the byte just read is already the first parameter of another message of
      // the last kind.
      addMessage(running, b);
    } else {
      // 0xF1 to 0xF6 and 0xF8 to 0xFE arrive here.
      char byteText[4];
      std::snprintf(byteText, sizeof byteText, "%02X", b);
      throw MidiFormatError("Bad MIDI event at 0x" + hex8(stream.position()) + ": 0x" + byteText);
    }
  }
}

} // namespace kalimba
