/*
 * Runs the built program's midi command through the shell and checks its exit code, standard
 * output and standard error. A test writes a file into a temporary folder, hands its quoted path
 * to runMidi and compares the Result, as exact text or as parsed JSON. Each run overwrites the
 * same two output files, so runMidi reads both before it returns. The exit code is 0 on success, 1
 * for a file that cannot be loaded and 2 for wrong usage.
 */
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/wait.h>

#include <gtest/gtest.h>

#include "platform/data/data_context.h"
#include "platform/data/data_document.h"
#include "tests/midi/midi_fixtures.h"
#include "tests/support/temp_folder.h"

namespace kalimba {
namespace {

struct Result {
  int exitCode;
  std::string out;
  std::string err;
};

// Binary mode keeps the bytes as written. A file that cannot be opened reads as an empty string,
// not as an error.
std::string slurp(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class MidiCommand : public ::testing::Test {
protected:
  std::string write(const std::string& name, const midi_fixtures::Bytes& bytes) {
    const auto path = dir_ / name;
    // The stream is a temporary, so it is flushed and closed when this statement ends, before the
    // program opens the file.
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
    return path.string();
  }

  Result runMidi(const std::string& args) {
    const auto out = dir_ / "out.txt";
    const auto err = dir_ / "err.txt";
    // The quotes keep paths with spaces whole. args goes in unquoted so that it can hold several
    // arguments or none, which is why callers quote the file names inside it.
    const auto command = std::string("'") + KALIMBA_PROGRAM + "' midi " + args + " >'" +
                         out.string() + "' 2>'" + err.string() + "'";
    const int status = std::system(command.c_str());
    // std::system gives a wait status, from which the exit code must be unpacked; -1 marks a
    // command that did not exit normally.
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, slurp(out), slurp(err)};
  }

  testing::TempFolder scratch_{"kalimba-midi-command"};
  // Initialised from scratch_, so scratch_ must stay declared first.
  const std::filesystem::path& dir_ = scratch_.path();
};

TEST_F(MidiCommand, PrintsHeaderAndEvents) {
  using namespace midi_fixtures;
  // The third event, 60 3C 00, has no status byte: after a delta of 96, 3C is data and the earlier
  // 92 applies again, giving a NoteON on channel 2 with velocity 0. End of Track is not reported,
  // which leaves four events.
  const auto file = write(
      "song.mid",
      cat({header(1, 1, 480), track(cat({{0x00, 0xFF, 0x03, 0x02, 'h', 'i', 0x00, 0x92, 0x3C, 0x40,
                                          0x60, 0x3C, 0x00, 0x00, 0xF0, 0x02, 0x01, 0xF7},
                                         kEndOfTrack}))}));
  const auto text = runMidi("'" + file + "'");
  EXPECT_EQ(text.exitCode, 0);
  EXPECT_EQ(text.out, "format 1, division 480, 1 track in header\n"
                      "track 0: 4 events\n"
                      "  0 meta TrackName 0x03 length 2: 68 69\n"
                      "  0 NoteON channel 2 60 64\n"
                      "  96 NoteON channel 2 60 0\n"
                      "  96 sysex 0xF0 length 2\n");

  const auto json = runMidi("--json '" + file + "'");
  EXPECT_EQ(json.exitCode, 0);
  ReadContext context("<output>");
  const DataDocument doc = DataDocument::parse(json.out, "<output>");
  const DataNode out = doc.root(context);
  EXPECT_EQ(out.member("format").asInteger(0, 2), 1);
  EXPECT_EQ(out.member("division").asInteger(0, 65535), 480);
  EXPECT_EQ(out.member("trackCount").asInteger(0, 65535), 1);
  ASSERT_EQ(out.member("tracks").size(), 1u);
  const DataNode events = out.member("tracks")[0];
  ASSERT_EQ(events.size(), 4u) << json.out;
  const DataNode name = events[0];
  EXPECT_EQ(name.member("kind").asString(), "meta");
  EXPECT_EQ(name.member("metaType").asString(), "TrackName");
  EXPECT_EQ(name.member("typeByte").asInteger(0, 255), 3);
  EXPECT_EQ(name.member("data").asString(), "6869");
  // Although its velocity is 0, the event is reported as NoteON and not turned into a note-off.
  const DataNode off = events[2];
  EXPECT_EQ(off.member("tick").asInteger(0, 1000), 96);
  EXPECT_EQ(off.member("kind").asString(), "message");
  EXPECT_EQ(off.member("type").asString(), "NoteON");
  EXPECT_EQ(off.member("channel").asInteger(0, 15), 2);
  EXPECT_EQ(off.member("parameter1").asInteger(0, 127), 60);
  EXPECT_EQ(off.member("parameter2").asInteger(0, 127), 0);
  const DataNode sysex = events[3];
  EXPECT_EQ(sysex.member("tick").asInteger(0, 1000), 96);
  EXPECT_EQ(sysex.member("kind").asString(), "sysex");
  EXPECT_EQ(sysex.member("status").asInteger(0, 255), 240);
  EXPECT_EQ(sysex.member("length").asInteger(0, 100), 2);
  // The JSON gives the system-exclusive bytes, where the text form prints only their length.
  EXPECT_EQ(sysex.member("data").asString(), "01F7");
}

TEST_F(MidiCommand, BadFilesFailWithTheLoadersMessage) {
  const auto file = write("bad.mid", {'R', 'I', 'F', 'F', 0, 0, 0, 6});
  const auto r = runMidi("'" + file + "'");
  EXPECT_EQ(r.exitCode, 1);
  // Nothing may reach standard output before the failure, and the error names both the command and
  // the file.
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "kalimba midi: " + file + ": MThd string wasn't found in the MIDI header!\n");

  const std::string none = (dir_ / "none.mid").string();
  const auto missing = runMidi("'" + none + "'");
  EXPECT_EQ(missing.exitCode, 1);
  EXPECT_NE(missing.err.find("none.mid"), std::string::npos);
}

TEST_F(MidiCommand, UsageErrorsExitTwo) {
  for (const char* args : {"", "--frobnicate x.mid", "a.mid b.mid"}) {
    const auto r = runMidi(args);
    // No test creates these files, so 2 instead of 1 shows that the arguments are judged before a
    // file is opened.
    EXPECT_EQ(r.exitCode, 2) << args;
    EXPECT_FALSE(r.err.empty()) << args;
  }
  const auto help = runMidi("--help");
  EXPECT_EQ(help.exitCode, 0);
  EXPECT_NE(help.out.find("usage: kalimba midi"), std::string::npos);
}

} // namespace
} // namespace kalimba
