#include <cinttypes>
#include <cstdio>
#include <exception>
#include <string>
#include <vector>

#include "hosts/kalimba/command.h"
#include "hosts/session/option_parser.h"
#include "midi/message_midi_event.h"
#include "midi/meta_midi_event.h"
#include "midi/midi_file.h"
#include "midi/sys_ex_midi_event.h"
#include "platform/io/file_byte_stream.h"

namespace kalimba::host {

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
  int format = -1;
  unsigned trackCount = 0;
};

// The loader does not keep the format or the announced track count; read them back.
Header readHeader(const std::string& path) {
  FileByteStream stream(path);
  std::uint8_t bytes[4]{};
  stream.seek(8);
  stream.read(bytes);
  return {bytes[1], static_cast<unsigned>((bytes[2] << 8) | bytes[3])};
}

std::string hexBytes(const std::vector<std::uint8_t>& data, const char* separator) {
  std::string text;
  char byte[4];
  for (std::size_t i = 0; i < data.size(); ++i) {
    std::snprintf(byte, sizeof byte, "%02X", data[i]);
    if (i > 0)
      text += separator;
    text += byte;
  }
  return text;
}

void printText(const MidiFile& file, const Header& header) {
  std::printf("format %d, division %u, %u track%s in header\n", header.format, file.timeDivision,
              header.trackCount, header.trackCount == 1 ? "" : "s");
  const auto& tracks = file.midiTracks();
  for (std::size_t t = 0; t < tracks.size(); ++t) {
    const auto& events = tracks[t].midiEvents;
    std::printf("track %zu: %zu event%s\n", t, events.size(), events.size() == 1 ? "" : "s");
    for (const auto& e : events) {
      std::printf("  %" PRId64 " ", e->absoluteTicks());
      if (const auto* m = dynamic_cast<const MessageMidiEvent*>(e.get())) {
        std::printf("%s channel %u %u %u\n", normalTypeName(m->type()).data(), m->midiChannel,
                    m->parameter1, m->parameter2);
      } else if (const auto* meta = dynamic_cast<const MetaMidiEvent*>(e.get())) {
        std::printf("meta %s 0x%02X length %zu%s%s\n", metaTypeName(meta->getMetaType()).data(),
                    meta->metaTypeByte(), meta->data().size(), meta->data().empty() ? "" : ": ",
                    hexBytes(meta->data(), " ").c_str());
      } else if (const auto* sysex = dynamic_cast<const SysExMidiEvent*>(e.get())) {
        std::printf("sysex 0x%02X length %zu\n", sysex->sysexType(), sysex->data().size());
      }
    }
  }
}

void printJson(const MidiFile& file, const Header& header) {
  std::printf("{\"format\": %d, \"division\": %u, \"trackCount\": %u, \"tracks\": [", header.format,
              file.timeDivision, header.trackCount);
  const auto& tracks = file.midiTracks();
  for (std::size_t t = 0; t < tracks.size(); ++t) {
    std::printf("%s\n  [", t == 0 ? "" : ",");
    const auto& events = tracks[t].midiEvents;
    for (std::size_t i = 0; i < events.size(); ++i) {
      const auto& e = events[i];
      std::printf("%s\n    {\"tick\": %" PRId64 ", ", i == 0 ? "" : ",", e->absoluteTicks());
      if (const auto* m = dynamic_cast<const MessageMidiEvent*>(e.get())) {
        std::printf("\"kind\": \"message\", \"type\": \"%s\", \"channel\": %u, \"parameter1\": %u, "
                    "\"parameter2\": %u}",
                    normalTypeName(m->type()).data(), m->midiChannel, m->parameter1, m->parameter2);
      } else if (const auto* meta = dynamic_cast<const MetaMidiEvent*>(e.get())) {
        std::printf("\"kind\": \"meta\", \"metaType\": \"%s\", \"typeByte\": %u, \"data\": \"%s\"}",
                    metaTypeName(meta->getMetaType()).data(), meta->metaTypeByte(),
                    hexBytes(meta->data(), "").c_str());
      } else if (const auto* sysex = dynamic_cast<const SysExMidiEvent*>(e.get())) {
        std::printf("\"kind\": \"sysex\", \"status\": %u, \"length\": %zu, \"data\": \"%s\"}",
                    sysex->sysexType(), sysex->data().size(), hexBytes(sysex->data(), "").c_str());
      }
    }
    std::printf("%s]", events.empty() ? "" : "\n  ");
  }
  std::printf("\n]}\n");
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
    file.loadMidiFromFile(path);
    header = readHeader(path);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "kalimba midi: %s: %s\n", path.c_str(), e.what());
    return kExitFailed;
  }
  if (json)
    printJson(file, header);
  else
    printText(file, header);
  return kExitOk;
}

const CommandRegistration registration{{"midi", "read a MIDI file and print its events", &runMidi}};

} // namespace

} // namespace kalimba::host
