#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/render/image/png_file.h"
#include "tabs/note_recorder.h"
#include "tabs/tab_sheet.h"
#include "tabs/tabs.h"
#include "tests/hosts/kalimba/hand_midi.h"
#include "tests/hosts/kalimba/run_command.h"
#include "tests/support/temp_folder.h"

namespace kalimba {
namespace {

using namespace hand_midi;

class SongCommands : public ::testing::Test {
protected:
  std::string path(const std::string& name) const { return (folder_ / name).string(); }
  // Binary mode keeps the bytes as given, since a MIDI file may hold values that text mode would
  // change on some platforms.
  void writeBytes(const std::string& name, const Bytes& bytes) const {
    std::ofstream out(folder_ / name, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
  }
  testing::CommandResult kalimba(const std::string& args) const {
    return testing::runCommand("'" + testing::kExe + "' " + args);
  }

  testing::TempFolder scratch_{"kalimba-song-commands"};
  // Refers to the path inside scratch_, so scratch_ has to stay declared before it: members are
  // initialised in the order of declaration.
  const std::filesystem::path& folder_ = scratch_.path();
};

TEST_F(SongCommands, AMidiFileBecomesASongThatPlaysAndGoesBackToMidi) {
  writeBytes("duet.mid", duetFile());
  auto r = kalimba("tabs from-midi '" + path("duet.mid") + "' --out '" + path("duet.json") + "'");
  ASSERT_EQ(r.exitCode, 0) << r.output;
  // The six notes are the chord 1-3-5, the single 2 and the chord 1-3. They make three steps of
  // 0.5 s each, hence 1.500 s.
  EXPECT_NE(r.output.find("read 6 notes: kept 6 (0 moved by an octave), dropped 0; transposed "
                          "+0; 3 steps, 1.500 s"),
            std::string::npos)
      << r.output;
  r = kalimba("tabs print '" + path("duet.json") + "'");
  EXPECT_EQ(r.output, "1-3-5,2,1-3\n");

  // The lesson takes the file by its path, like a shipped song.
  r = kalimba("lesson '" + path("duet.json") + "' --preview on");
  ASSERT_EQ(r.exitCode, 0) << r.output;
  EXPECT_NE(r.output.find("lesson duet (Duet): song"), std::string::npos) << r.output;
  EXPECT_NE(r.output.find("3 steps on the 17-tine model"), std::string::npos) << r.output;

  r = kalimba("tabs to-midi '" + path("duet.json") + "' --out '" + path("back.mid") + "'");
  ASSERT_EQ(r.exitCode, 0) << r.output;
  r = kalimba("midi '" + path("back.mid") + "'");
  ASSERT_EQ(r.exitCode, 0) << r.output;
  EXPECT_NE(r.output.find("format 1, division 480, 2 tracks in header"), std::string::npos)
      << r.output;
}

TEST_F(SongCommands, RefusalsWriteNothing) {
  // Only drums: no melody to choose.
  std::vector<HandEvent> drums;
  // Channel 9 counted from zero is MIDI channel 10, the percussion channel of General MIDI.
  handNote(drums, 0, 48, 60, 9);
  writeBytes("drums.mid", midi_fixtures::cat({midi_fixtures::header(1, 1), handTrack(drums)}));
  Bytes smpte = duetFile();
  // The division field starts at byte 12, after the chunk name (4), its length (4), the format (2)
  // and the track count (2). Setting its top bit switches from ticks per quarter to SMPTE timing.
  smpte[12] = 0xE7;
  smpte[13] = 0x28;
  writeBytes("smpte.mid", smpte);
  struct Case {
    std::string args;
    int exitCode;
    std::string says;
  };
  // The arguments begin with the file name, because path() puts the folder in front of the whole
  // string: "duet.mid --channel 4" becomes the full path followed by the option. That is also why
  // the command below leaves this part unquoted. Exit code 1 is for what the file's contents rule
  // out, 2 for options that are wrong whatever the file holds.
  const std::vector<Case> cases{
      {"drums.mid", 1, "no note of the melody can be played on the 17-tine model"},
      {"smpte.mid", 1, "SMPTE"},
      {"duet.mid --channel 4", 1, "channel 4 has no note"},
      {"duet.mid --track 1 --channel 2", 2, "exclude each other"},
      {"duet.mid --grid 1/4", 2, "--grid"},
      {"duet.mid --transpose 60", 2, "--transpose"},
  };
  writeBytes("duet.mid", duetFile());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args);
    const auto r = kalimba("tabs from-midi " + path(c.args) + " --out '" + path("out.json") + "'");
    EXPECT_EQ(r.exitCode, c.exitCode) << r.output;
    EXPECT_NE(r.output.find(c.says), std::string::npos) << r.output;
    EXPECT_FALSE(std::filesystem::exists(path("out.json")));
  }
}

// A format 1 file of `notes` notes of the C major scale on channel 1, each `gap` ticks (of 96 a
// quarter) after the one before, at `bpm` quarters a minute.
Bytes scaleFile(int notes, std::int64_t gap, int bpm = 120) {
  std::vector<HandEvent> events{handTempo(0, bpm)};
  const int scale[] = {60, 62, 64, 65, 67, 69, 71, 72};
  for (int i = 0; i < notes; ++i)
    handNote(events, i * gap, std::min<std::int64_t>(gap, 48), scale[i % 8]);
  return midi_fixtures::cat({midi_fixtures::header(1, 1), handTrack(std::move(events))});
}

// from-midi reads a file of at most 4 MB and makes a song of at most 50000 steps and an hour,
// each refusal naming its limit; it never writes over its input. The largest file goes through a
// memory limit: refused unread, it needs a fraction of what reading it would (hundreds of MB).
TEST_F(SongCommands, FromMidiBoundsTheFileAndTheSongAndNeverWritesOverItsInput) {
  writeBytes("huge.mid", scaleFile(560000, 24)); // 4.5 MB
  writeBytes("many.mid", scaleFile(50001, 24));
  writeBytes("long.mid", scaleFile(3, 96 * 7300)); // two gaps of 7300 quarters at 120 a minute
  writeBytes("fits.mid", scaleFile(50000, 24, 240));
  struct Case {
    std::string file;
    int exitCode;
    std::string says;
  };
  const std::vector<Case> cases{
      {"huge.mid", 1, "'huge.mid' is larger than 4 MB, the most a MIDI file to turn into a song"},
      {"many.mid", 1, "the song would have 50001 steps, more than the 50000 a song may have"},
      {"long.mid", 1, "the song would last 7300 s, longer than the 3600 s (an hour)"},
      {"fits.mid", 0, "50000 steps, 3125.000 s"},
  };
  // The sanitizers reserve far more address space than any limit here would leave.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  const std::string limit;
#else
  const std::string limit = "prlimit --as=300000000 ";
#endif
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    const auto r =
        testing::runCommand("cd '" + folder_.string() + "' && " + limit + "'" + testing::kExe +
                            "' tabs from-midi " + c.file + " --out out.json");
    EXPECT_EQ(r.exitCode, c.exitCode) << r.output;
    EXPECT_NE(r.output.find(c.says), std::string::npos) << r.output;
    EXPECT_EQ(std::filesystem::exists(path("out.json")), c.exitCode == 0);
  }
  const Bytes duet = duetFile();
  writeBytes("duet.mid", duet);
  std::filesystem::create_directory(folder_ / "sub");
  const auto r =
      kalimba("tabs from-midi '" + path("duet.mid") + "' --out '" + path("sub/../duet.mid") + "'");
  EXPECT_EQ(r.exitCode, 2) << r.output;
  EXPECT_NE(r.output.find("is the MIDI file itself"), std::string::npos) << r.output;
  std::ifstream in(folder_ / "duet.mid", std::ios::binary);
  EXPECT_EQ(Bytes(std::istreambuf_iterator<char>(in), {}), duet);
}

// sheet, to-midi and lesson refuse a song with no step as `tabs make` does, and sheet and to-midi
// warn about numbers the model has no tine for, drawing and writing them wrapped as the player
// plays them.
TEST_F(SongCommands, SongsWithoutStepsAreRefusedAndNumbersPastTheModelWarnedAbout) {
  std::ofstream(folder_ / "empty.json") << R"({"type": "Tabs", "fields": {}})";
  std::ofstream(folder_ / "wide.json") << R"({"type": "Tabs", "fields": {"totalNotes": 11,
    "tabs": [{"TabNumsInts": [2147483647]}, {"TabNumsInts": [3]}]}})";
  struct Case {
    std::string args;
    int exitCode;
    std::string says;
  };
  const std::vector<Case> cases{
      {"tabs sheet empty.json --out out.svg", 1, "empty.json: the song has no step"},
      {"tabs to-midi empty.json --out out.mid", 1, "empty.json: the song has no step"},
      {"lesson empty.json", 1, "empty.json: the song has no step"},
      {"tabs sheet wide.json --out out.svg", 0,
       "warning: wide.json: step 1 plays tab 2147483647, which the 11-tine model does not have"},
      {"tabs to-midi wide.json --out out.mid", 0, "warning: wide.json: step 1 plays tab"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args);
    const auto r =
        testing::runCommand("cd '" + folder_.string() + "' && '" + testing::kExe + "' " + c.args);
    EXPECT_EQ(r.exitCode, c.exitCode) << r.output;
    EXPECT_NE(r.output.find(c.says), std::string::npos) << r.output;
  }
  // (2147483647 - 1) mod 11 = 0: the first tine, C4, then tab 3, E4.
  const std::string events = kalimba("midi '" + path("out.mid") + "'").output;
  EXPECT_NE(events.find("  0 NoteON channel 0 60 96"), std::string::npos) << events;
  EXPECT_NE(events.find("  480 NoteON channel 0 64 96"), std::string::npos) << events;
}

// sheet and to-midi take a shipped song by name or index as the lesson does: the same file as
// the song's own path gives; a name the lesson lacks is a usage error naming its songs.
TEST_F(SongCommands, SheetAndToMidiTakeAShippedSongByNameOrIndex) {
  const std::string file = std::string(KALIMBA_CONTENT_DIR) + "/songs/ode_to_joy.json";
  struct Case {
    std::string verb, ending;
  };
  for (const Case& c : {Case{"sheet", ".svg"}, Case{"to-midi", ".mid"}}) {
    SCOPED_TRACE(c.verb);
    std::string made[3];
    const std::string songs[3] = {"'" + file + "'", "ode_to_joy", "7"};
    for (int i = 0; i < 3; ++i) {
      const std::string out = path("out" + std::to_string(i) + c.ending);
      const auto r = kalimba("tabs " + c.verb + " " + songs[i] + " --out '" + out + "'");
      ASSERT_EQ(r.exitCode, 0) << songs[i] << "\n" << r.output;
      made[i] = testing::readTextFile(out);
    }
    EXPECT_FALSE(made[0].empty());
    EXPECT_EQ(made[1], made[0]) << "by name";
    EXPECT_EQ(made[2], made[0]) << "by index";
    const auto r = kalimba("tabs " + c.verb + " no_such_song --out '" + path("x" + c.ending) + "'");
    EXPECT_EQ(r.exitCode, 2) << r.output;
    EXPECT_NE(r.output.find("no song 'no_such_song' in the lesson (songs: amazing_grace,"),
              std::string::npos)
        << r.output;
  }
}

TEST_F(SongCommands, TuningsChangeWhatTheTinesSound) {
  // G major from G3 runs G, A, B, C, D, E, F#, so tine 7 shows the sharp that a C major tuning
  // would not have.
  auto r = kalimba("play --model 11 --tuning g-major --taps 0:1,0.3:7");
  ASSERT_EQ(r.exitCode, 0) << r.output;
  EXPECT_NE(r.output.find("tine 1  G3"), std::string::npos) << r.output;
  EXPECT_NE(r.output.find("tine 7  F#4"), std::string::npos) << r.output;

  // Three valid notes are too few for eleven tines, which gives exit code 1, whereas H2 below is
  // no note name and counts as a usage error.
  r = kalimba("play --model 11 --tuning 'A3,C4,D4' --taps 0:1");
  EXPECT_EQ(r.exitCode, 1) << r.output;
  EXPECT_NE(r.output.find("the 11-tine model needs 11"), std::string::npos) << r.output;
  EXPECT_EQ(kalimba("play --tuning H2 --taps 0:1").exitCode, 2);

  // A shipped song plays by tab number: Mary's first tab, 3, is B3 on a G major model.
  r = kalimba("lesson mary_had_a_little_lamb --preview on --seconds 4 --json --tuning g-major");
  ASSERT_EQ(r.exitCode, 0) << r.output;
  EXPECT_NE(r.output.find("\"note\": \"B3\""), std::string::npos) << r.output;
  // E4 is what tab 3 sounds in C major (C4, D4, E4), so finding it would mean the tuning had not
  // reached the lesson.
  EXPECT_EQ(r.output.find("\"note\": \"E4\""), std::string::npos) << r.output;
  // A list of notes tunes the song's own model: eleven for Mary's.
  r = kalimba("lesson mary_had_a_little_lamb --preview on --seconds 4 --json --tuning "
              "'G3,A3,B3,C4,D4,E4,F#4,G4,A4,B4,C5'");
  ASSERT_EQ(r.exitCode, 0) << r.output;
  EXPECT_NE(r.output.find("\"note\": \"B3\""), std::string::npos) << r.output;
}

TEST_F(SongCommands, SheetsAsSvgAndPng) {
  // The same song is built twice, as an object here and as JSON below. The program draws the JSON
  // and the test lays out the object, so a change to one needs the same change in the other.
  Tabs song;
  song.Name = "Sheet";
  song.totalNotes = 11;
  appendTextForm("1,2-3,11", song.tabs, 11);
  const std::string text = R"({"type": "Tabs", "fields": {"Name": "Sheet", "totalNotes": 11,
    "tabs": [{"TabNumsInts": [1]}, {"TabNumsInts": [2, 3]}, {"TabNumsInts": [11]}]}})";
  std::ofstream(folder_ / "sheet.json") << text;

  auto r = kalimba("tabs sheet '" + path("sheet.json") + "' --out '" + path("sheet.svg") + "'");
  ASSERT_EQ(r.exitCode, 0) << r.output;
  EXPECT_NE(r.output.find("4 note heads in 1 columns"), std::string::npos) << r.output;
  EXPECT_TRUE(std::filesystem::exists(path("sheet.svg")));

  r = kalimba("tabs sheet '" + path("sheet.json") + "' --out '" + path("sheet.png") + "'");
  ASSERT_EQ(r.exitCode, 0) << r.output;
  const Image picture = readPng(path("sheet.png"));
  // Computed in the test's own process, it tells where heads and tines should be in the picture
  // the program drew.
  const TabSheet layout = TabSheet::Layout(song);
  ASSERT_EQ(picture.width, int(std::ceil(layout.width)));
  ASSERT_EQ(picture.height, int(std::ceil(layout.height)));
  // Adds red, green and blue, so the result runs from 0 for black to 765 for white. A pixel takes
  // four bytes and rows follow each other without gaps; the fourth byte, alpha, is ignored.
  const auto brightness = [&](float x, float y) {
    const std::size_t at = (std::size_t(y) * std::size_t(picture.width) + std::size_t(x)) * 4;
    return int(picture.rgba[at]) + picture.rgba[at + 1] + picture.rgba[at + 2];
  };
  // A head's rim is dark (its middle holds its number); the board between tines is light.
  for (const TabSheet::Head& head : layout.heads)
    EXPECT_LT(brightness(head.x - layout.headRadius + 3, head.y), 200) << head.tab;
  const auto& column = layout.columns[0];
  EXPECT_GT(brightness((column.tineX[0] + column.tineX[2]) / 2, column.top + 10), 600);

  // The ending of the output name picks the format, and one that is neither SVG nor PNG is a usage
  // error.
  EXPECT_EQ(
      kalimba("tabs sheet '" + path("sheet.json") + "' --out '" + path("sheet.pdf") + "'").exitCode,
      2);
}

} // namespace
} // namespace kalimba
