/*
 * Loads one MIDI file and prints its events as text or as a JSON object. The loader supplies the
 * tracks and the time division, while format and track count are read from the file a second time,
 * so both printers take the two side by side. They walk tracks and events in the same order and
 * tell the three event kinds apart by dynamic_cast. Loading errors leave with the path put in
 * front.
 */
#include <cstdio>
#include <exception>
#include <stdexcept>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "hosts/kalimba/command.h"
#include "hosts/session/option_parser.h"
#include "midi/message_midi_event.h"
#include "midi/meta_midi_event.h"
#include "midi/midi_file.h"
#include "midi/sys_ex_midi_event.h"
#include "platform/data/data_context.h"
#include "platform/data/data_document.h"
#include "platform/io/file_byte_stream.h"

namespace kalimba::host::midi_command {

namespace {

constexpr const char* kUsage =
    "usage: kalimba midi [--json] FILE\n\n"
    "Reads a Standard MIDI File (format 0 or 1) and prints its header (format, division, track\n"
    "count) and every track's events with their absolute ticks. A format 0 file is shown as\n"
    "sixteen tracks, one per channel, with meta and system-exclusive events in track 0.\n\n"
    "options:\n"
    "  --json   print the same as one JSON object\n"
    "  --help   show this text\n";

struct Header {
  // -1 is no real format; it stands until readHeader has filled the struct.
  int format = -1;
  unsigned trackCount = 0;
};

// The loader does not keep the format or the announced track count; read them back.
Header readHeader(const std::string& path) {
  FileByteStream stream(path);
  std::uint8_t bytes[4]{};
  // Skips the four-byte chunk name and the four-byte chunk length; format and track count follow,
  // two bytes each, high byte first.
  stream.seek(8);
  stream.read(bytes);
  // The standard formats fit the low byte, so bytes[0] is left out. Bytes 00 01 00 03 give format
  // 1 and 3 tracks; 01 02 in the last two would give 258.
  return {bytes[1], static_cast<unsigned>((bytes[2] << 8) | bytes[3])};
}

// Two upper-case digits a byte, with the separator only between bytes: 0A and FF give "0A FF" with
// a space and "0AFF" with an empty one. No data gives an empty string.
std::string hexBytes(const std::vector<std::uint8_t>& data, const char* separator) {
  std::string text;
  for (std::size_t i = 0; i < data.size(); ++i)
    text += fmt::format("{}{:02X}", i > 0 ? separator : "", data[i]);
  return text;
}

void printText(const MidiFile& file, const Header& header) {
  fmt::print("format {}, division {}, {} track{} in header\n", header.format, file.timeDivision,
             header.trackCount, header.trackCount == 1 ? "" : "s");
  const auto& tracks = file.midiTracks();
  // Goes by the loaded tracks, not the header's count: a format 0 file announces 1 track and is
  // listed as sixteen.
  for (std::size_t t = 0; t < tracks.size(); ++t) {
    const auto& events = tracks[t].midiEvents;
    fmt::print("track {}: {} event{}\n", t, events.size(), events.size() == 1 ? "" : "s");
    for (const auto& e : events) {
      fmt::print("  {} ", e->absoluteTicks());
      if (const auto* m = dynamic_cast<const MessageMidiEvent*>(e.get())) {
        fmt::print("{} channel {} {} {}\n", normalTypeName(m->type()), m->midiChannel,
                   m->parameter1, m->parameter2);
      } else if (const auto* meta = dynamic_cast<const MetaMidiEvent*>(e.get())) {
        fmt::print("meta {} 0x{:02X} length {}{}{}\n", metaTypeName(meta->getMetaType()),
                   meta->metaTypeByte(), meta->data().size(), meta->data().empty() ? "" : ": ",
                   hexBytes(meta->data(), " "));
      } else if (const auto* sysex = dynamic_cast<const SysExMidiEvent*>(e.get())) {
        // Text gives only the size of the payload; printJson writes its bytes too.
        fmt::print("sysex 0x{:02X} length {}\n", sysex->sysexType(), sysex->data().size());
      }
    }
  }
}

void printJson(const MidiFile& file, const Header& header) {
  DataDocument doc;
  WriteContext context("<stdout>");
  DataOut root = doc.root(context);
  root.member("format").setInteger(header.format);
  root.member("division").setInteger(file.timeDivision);
  root.member("trackCount").setInteger(header.trackCount);
  DataOut tracks = root.member("tracks");
  // Set before the loop, so a file without tracks still has an array here.
  tracks.setEmptyArray();
  for (const auto& track : file.midiTracks()) {
    // A track is a bare array without a number; its place in tracks is the index printText shows.
    DataOut events = tracks.append();
    events.setEmptyArray();
    for (const auto& e : track.midiEvents) {
      DataOut event = events.append();
      event.member("tick").setInteger(e->absoluteTicks());
      if (const auto* m = dynamic_cast<const MessageMidiEvent*>(e.get())) {
        event.member("kind").setString("message");
        event.member("type").setString(normalTypeName(m->type()));
        event.member("channel").setInteger(m->midiChannel);
        event.member("parameter1").setInteger(m->parameter1);
        event.member("parameter2").setInteger(m->parameter2);
      } else if (const auto* meta = dynamic_cast<const MetaMidiEvent*>(e.get())) {
        event.member("kind").setString("meta");
        event.member("metaType").setString(metaTypeName(meta->getMetaType()));
        event.member("typeByte").setInteger(meta->metaTypeByte());
        event.member("data").setString(hexBytes(meta->data(), ""));
      } else if (const auto* sysex = dynamic_cast<const SysExMidiEvent*>(e.get())) {
        event.member("kind").setString("sysex");
        event.member("status").setInteger(sysex->sysexType());
        event.member("length").setInteger(static_cast<std::int64_t>(sysex->data().size()));
        event.member("data").setString(hexBytes(sysex->data(), ""));
      }
    }
  }
  std::fputs(doc.dumpOutput().c_str(), stdout);
}

int runMidi(std::span<const std::string> args) {
  bool json = false;
  std::vector<std::string> files;
  OptionParser parser(kUsage);
  parser.flag("--json", json).operands(files);
  if (!parser.parse(args))
    return kExitOk;
  if (files.size() != 1)
    throw UsageError(files.empty() ? "missing FILE (see --help)" : "expected one FILE");

  const auto& path = files.front();
  MidiFile file;
  Header header;
  try {
    // The loader goes first, so a file it throws on is reported in its words and the header is
    // read only from one it accepted.
    file.loadMidiFromFile(path);
    header = readHeader(path);
  } catch (const std::exception& e) {
    throw std::runtime_error(path + ": " + e.what());
  }
  if (json)
    printJson(file, header);
  else
    printText(file, header);
  return kExitOk;
}

const CommandRegistration registration{{"midi", "read a MIDI file and print its events", &runMidi}};

} // namespace

} // namespace kalimba::host::midi_command
