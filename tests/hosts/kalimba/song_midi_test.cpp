/*
 * Checks the conversion between songs and MIDI by calling ImportMidiSong and ExportSongMidi
 * directly, without starting the program. Small MIDI files are built byte by byte, parsed by
 * loadHandMade and imported, and the steps, their lengths and the printed report are compared with
 * tables. The shipped songs make a round trip through export, encoding, parsing and import, and
 * are compared by what sounds when, not step by step. The last test hands the exported files to a
 * Python library as a second opinion, and is skipped where that library is absent.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "hosts/kalimba/song_midi.h"
#include "midi/midi_file.h"
#include "midi/midi_format_error.h"
#include "midi/midi_writer.h"
#include "platform/data/assets.h"
#include "platform/io/memory_byte_stream.h"
#include "tabs/note_recorder.h"
#include "tabs/tabs.h"
#include "tabs/tabs_types.h"
#include "tests/hosts/kalimba/hand_midi.h"
#include "tests/hosts/kalimba/run_command.h"
#include "tests/midi/midi_fixtures.h"
#include "tests/support/temp_folder.h"

namespace kalimba {
namespace {

using midi_fixtures::Bytes;

using namespace hand_midi;

// Goes through the same parser as a file on disk, but from memory, so the tests can alter single
// bytes before parsing.
MidiFile loadHandMade(const Bytes& bytes) {
  MidiFile file;
  MemoryByteStream stream(bytes);
  file.loadMidiFromStream(stream);
  return file;
}

// Each step's length in seconds as the player takes it at time scale 1.
std::vector<double> stepSeconds(const Tabs& song) {
  std::vector<double> out;
  // The order of the choices matters: a skip step takes no time even if it has a time of its own,
  // then a step's own time counts, and the song's common time step is the fallback.
  for (const TabInfo& s : song.tabs)
    out.push_back(s.skip ? 0.0 : s.useTime ? double(s.time) : double(song.timeStep()));
  return out;
}

// One row of the import table. `seconds` needs one entry for each step in `steps`, and `report` is
// compared as a whole line, so its counts and total must agree with both.
struct ImportCase {
  const char* name;
  Bytes file;
  host::MidiImportOptions options;
  std::string steps; // text form
  std::vector<double> seconds;
  std::string report;
  std::string title;
};

// C4 to C5 in eighths at 120 a minute; every other note ends with a note-on of velocity 0.
Bytes scaleFile() {
  // With 96 ticks to a quarter, 48 ticks are an eighth, which lasts 0.25 s at 120 a minute.
  std::vector<HandEvent> events{handTempo(0, 120)};
  const int keys[] = {60, 62, 64, 65, 67, 69, 71, 72};
  for (int i = 0; i < 8; ++i)
    handNote(events, i * 48, 48, keys[i], 0, i % 2 == 1);
  return midi_fixtures::cat({midi_fixtures::header(1, 1, 96), handTrack(events)});
}

// Quarters at 120, then 60 from the middle of the fourth note on; `tempoTrack` 0 puts the
// change with the names, 1 with the notes. In format 0 the notes are on channel 3, so the
// split puts them in another track than the tempo.
Bytes tempoChangeFile(int format, int tempoTrack) {
  // Channels count from zero here, so 2 is channel 3.
  const int channel = format == 0 ? 2 : 0;
  std::vector<HandEvent> names{handName("Changes"), handTempo(0, 120)};
  std::vector<HandEvent> notes;
  const int keys[] = {60, 62, 64, 67, 72, 76};
  // The tempo change at tick 336 lies halfway through the fourth note (3 x 96 + 48). It is
  // appended after notes that reach tick 576, so the list is not in time order when it goes to
  // handTrack.
  for (int i = 0; i < 6; ++i)
    handNote(notes, i * 96, 96, keys[i], channel);
  (tempoTrack == 0 ? names : notes).push_back(handTempo(336, 60));
  // Format 0 has a single track, so names, tempo and notes go into one list and the header
  // announces one track.
  if (format == 0) {
    names.insert(names.end(), notes.begin(), notes.end());
    return midi_fixtures::cat({midi_fixtures::header(0, 1, 96), handTrack(names)});
  }
  return midi_fixtures::cat({midi_fixtures::header(1, 2, 96), handTrack(names), handTrack(notes)});
}

// Quarters at 120 on the 11-tine model (C4 to F5): G5 and E6 come down, C3 goes up, F#4 has
// no tine in C major.
Bytes outOfRangeFile() {
  std::vector<HandEvent> events;
  // On import at transpose 0, 79 comes down to 67 (tab 5), 48 goes up to 60 (tab 1) and 88 comes
  // down to 76 (tab 10). 66 is dropped, and its 0.5 s goes to the step before, which then lasts
  // 1.0 s.
  const int keys[] = {60, 79, 66, 48, 88};
  for (int i = 0; i < 5; ++i)
    handNote(events, i * 96, 96, keys[i]);
  return midi_fixtures::cat({midi_fixtures::header(1, 1, 96), handTrack(events)});
}

// An empty track or transpose leaves the choice to the importer. The fallback name becomes the
// title of files that carry no name, which is why some rows expect "file".
host::MidiImportOptions importOptions(int tines, std::optional<int> track = {},
                                      std::optional<int> transpose = {}) {
  host::MidiImportOptions o;
  o.tines = tines;
  o.track = track;
  o.transpose = transpose;
  o.fallbackName = "file";
  return o;
}

TEST(MidiToSong, HandMadeFilesGiveTheirSteps) {
  // The fourth note is split by the tempo change: 48 ticks at 120 give 0.25 s and 48 ticks at 60
  // give 0.5 s, together 0.75 s. With three quarters of 0.5 s before it and two of 1.0 s after it
  // the song lasts 4.25 s.
  const std::vector<double> changed{0.5, 0.5, 0.5, 0.75, 1.0, 1.0};
  const char* changedReport =
      "read 6 notes: kept 6 (0 moved by an octave), dropped 0; transposed +0; 6 steps, 4.250 s";
  // The bass row names its track but no transpose, so the importer finds +24 by itself. The
  // out-of-range row fixes transpose at 0, because a shift of the importer's choosing would change
  // which notes have to move or drop.
  const std::vector<ImportCase> cases{
      {"a scale in eighths", scaleFile(), importOptions(11), "1,2,3,4,5,6,7,8",
       std::vector<double>(8, 0.25),
       "read 8 notes: kept 8 (0 moved by an octave), dropped 0; transposed +0; 8 steps, 2.000 s",
       "file"},
      {"a tempo change with the names", tempoChangeFile(1, 0), importOptions(17), "1,2,3,5,8,10",
       changed, changedReport, "Changes"},
      {"a tempo change with the notes", tempoChangeFile(1, 1), importOptions(17), "1,2,3,5,8,10",
       changed, changedReport, "Changes"},
      {"a tempo change in a format 0 file", tempoChangeFile(0, 0), importOptions(17),
       "1,2,3,5,8,10", changed, changedReport, "Changes"},
      {"the tune with chords, not the bass",
       duetFile(),
       importOptions(17),
       "1-3-5,2,1-3",
       {0.5, 0.5, 0.5},
       "read 6 notes: kept 6 (0 moved by an octave), dropped 0; transposed +0; 3 steps, 1.500 s",
       "Duet"},
      {"the bass when asked for, two octaves up",
       duetFile(),
       importOptions(17, 1),
       "1,5,1,5",
       {0.5, 0.5, 0.5, 0.5},
       "read 4 notes: kept 4 (0 moved by an octave), dropped 0; transposed +24; 4 steps, 2.000 s",
       "Duet"},
      {"notes out of range move by octaves or drop",
       outOfRangeFile(),
       importOptions(11, {}, 0),
       "1,5,1,10",
       {0.5, 1.0, 0.5, 0.5},
       "read 5 notes: kept 4 (3 moved by an octave), dropped 1; transposed +0; 4 steps, 2.500 s",
       "file"},
  };
  for (const ImportCase& c : cases) {
    SCOPED_TRACE(c.name);
    const MidiFile file = loadHandMade(c.file);
    Tabs song;
    const FitReport report = host::ImportMidiSong(file, c.options, song);
    EXPECT_EQ(textForm(song.tabs), c.steps);
    EXPECT_EQ(report.line(), c.report);
    EXPECT_EQ(song.Name, c.title);
    EXPECT_EQ(song.totalNotes, c.options.tines);
    const std::vector<double> seconds = stepSeconds(song);
    // Must stop the test on a mismatch, since the loop below indexes both lists by the same
    // number.
    ASSERT_EQ(seconds.size(), c.seconds.size());
    for (std::size_t i = 0; i < seconds.size(); ++i)
      EXPECT_NEAR(seconds[i], c.seconds[i], 1e-6) << "step " << i;
  }
}

// Two kinds of failure are kept apart: timing the importer can't use is a MidiFormatError, while
// asking for a channel or track without notes is an invalid_argument.
TEST(MidiToSong, RefusesSmpteTimingAndChannelsWithoutNotes) {
  Bytes smpte = scaleFile();
  smpte[12] = 0xE7; // -25 frames a second,
  smpte[13] = 0x28; // 40 ticks a frame
  EXPECT_THROW(
      {
        Tabs song;
        host::ImportMidiSong(loadHandMade(smpte), importOptions(17), song);
      },
      MidiFormatError);

  host::MidiImportOptions o = importOptions(17);
  o.channel = 5;
  Tabs song;
  EXPECT_THROW(host::ImportMidiSong(loadHandMade(duetFile()), o, song), std::invalid_argument);
  EXPECT_THROW(host::ImportMidiSong(loadHandMade(duetFile()), importOptions(17, 3), song),
               std::invalid_argument);
}

// The onsets of a song's sounding steps, with their tabs.
std::vector<std::pair<double, std::vector<std::int32_t>>> soundingSteps(const Tabs& song) {
  // Gives a form in which two songs can be compared even if their steps are divided differently.
  // Rests add no entry but still move the time on, so a note followed by a rest and a longer note
  // come out the same.
  std::vector<std::pair<double, std::vector<std::int32_t>>> out;
  double now = 0;
  const std::vector<double> lengths = stepSeconds(song);
  for (std::size_t i = 0; i < song.tabs.size(); ++i) {
    std::vector<std::int32_t> tabs = song.tabs[i].TabNumsInts;
    // Sorted and without repeats, a chord written 3-1-1 equals one written 1-3.
    std::sort(tabs.begin(), tabs.end());
    tabs.erase(std::unique(tabs.begin(), tabs.end()), tabs.end());
    if (!tabs.empty()) {
      // A skip step sounds with the next one on the grid.
      if (!out.empty() && std::abs(out.back().first - now) < 1e-9) {
        // Example: tab 1 in a skip step, then the chord 2-3. Both have onset 0, so they become the
        // single entry 1-2-3.
        out.back().second.insert(out.back().second.end(), tabs.begin(), tabs.end());
        std::sort(out.back().second.begin(), out.back().second.end());
      } else {
        out.emplace_back(now, tabs);
      }
    }
    // Runs for silent steps as well; otherwise the notes after a rest would come out too early.
    now += lengths[i];
  }
  return out;
}

TEST(MidiToSong, EveryShippedSongComesBackFromItsMidiFile) {
  // Song assets name their type in the file, so the types are registered before the first load.
  registerTabsTypes();
  Assets content{std::filesystem::path(KALIMBA_CONTENT_DIR)};
  int songs = 0;
  for (const auto& entry : std::filesystem::directory_iterator(KALIMBA_CONTENT_DIR "/songs")) {
    const std::string name = "songs/" + entry.path().filename().string();
    SCOPED_TRACE(name);
    const std::shared_ptr<Tabs> song = content.load<Tabs>(name);
    MidiFile written;
    host::ExportSongMidi(*song, written);
    // Encoding and parsing again, rather than importing `written` directly, brings the writer and
    // the reader into the round trip.
    const MidiFile read = loadHandMade(MidiWriter::Encode(written));
    ASSERT_EQ(read.midiTracks().size(), 2u);

    // Neither track nor transpose is given, so the importer has to find the melody itself and
    // settle on a shift of 0.
    host::MidiImportOptions o = importOptions(song->totalNotes);
    Tabs back;
    const FitReport report = host::ImportMidiSong(read, o, back);
    EXPECT_EQ(report.transpose, 0);
    EXPECT_EQ(report.dropped, 0);
    EXPECT_EQ(back.Name, song->Name);

    const auto before = soundingSteps(*song);
    const auto after = soundingSteps(back);
    ASSERT_EQ(after.size(), before.size());
    // A quarter of a step is the leeway for onsets: at a time step of 0.5 s a note may come back
    // up to 0.125 s off.
    const double grid = song->timeStep() / 4;
    for (std::size_t i = 0; i < before.size(); ++i) {
      EXPECT_EQ(after[i].second, before[i].second) << "step " << i;
      EXPECT_NEAR(after[i].first, before[i].first, grid) << "step " << i;
    }
    ++songs;
  }
  // Without this an empty song folder would let the test pass with nothing compared.
  EXPECT_GT(songs, 0);
}

TEST(SongToMidi, SkipStepsRestsAndOwnTimesBecomeTicks) {
  Tabs song;
  song.Name = "Timing";
  song.totalNotes = 11;
  song.Tempo(1.0f); // a quarter is 0.5 s
  // The empty part between the two commas is a rest, so this makes four steps.
  appendTextForm("1,2-3,,4", song.tabs, 11);
  song.tabs[0].skip = true;    // sounds with the chord
  song.tabs[1].useTime = true; // and lasts 0.75 s: a dotted quarter
  song.tabs[1].time = 0.75f;
  song.tabs.push_back({{12}, false, 0, false});    // past the model: wraps to tab 1
  song.tabs.push_back({{0, -3}, false, 0, false}); // below the first tine: the player sounds none
  // At 480 ticks to 0.5 s, the 0.75 s chord ends at 720. The rest ends at 1200 and tab 4 at 1680,
  // where the wrapped tab 12 sounds as 12 - 11 = 1.
  MidiFile file;
  host::ExportSongMidi(song, file);
  ASSERT_EQ(file.midiTracks().size(), 2u);
  EXPECT_EQ(file.timeDivision, 480);

  const MidiFile read = loadHandMade(MidiWriter::Encode(file));
  std::vector<std::string> ons;
  for (const auto& e : read.midiTracks()[1].midiEvents) {
    const auto bytes = e->getEventData();
    // The high half of the status byte is the kind of event and the low half the channel. Velocity
    // isn't looked at, so a note ended by a note-on of velocity 0 would be listed too and break
    // the comparison below.
    if ((bytes[0] & 0xF0) == 0x90)
      ons.push_back(std::to_string(e->absoluteTicks()) + ":" + std::to_string(bytes[1]));
  }
  // C4 with D4 and E4 at 0; the rest takes a quarter from 720; F4 at 1200, C4 at 1680.
  EXPECT_EQ(ons, (std::vector<std::string>{"0:60", "0:62", "0:64", "1200:65", "1680:60"}));
}

// mido, an independent reader, sees every exported shipped song as a format 1 file with its
// notes, each note-on closed by a note-off.
TEST(SongToMidi, MidoReadsEveryExportedSong) {
  // Importing the module is the cheapest probe; a missing interpreter and a missing module both
  // give a nonzero exit code and skip the test.
  if (testing::runCommand("/usr/bin/python3 -c 'import mido'").exitCode != 0)
    GTEST_SKIP() << "no mido for /usr/bin/python3";
  registerTabsTypes();
  Assets content{std::filesystem::path(KALIMBA_CONTENT_DIR)};
  testing::TempFolder folder{"kalimba-mido"};
  std::string expected;
  for (const auto& entry : std::filesystem::directory_iterator(KALIMBA_CONTENT_DIR "/songs")) {
    const std::shared_ptr<Tabs> song =
        content.load<Tabs>("songs/" + entry.path().filename().string());
    MidiFile file;
    host::ExportSongMidi(*song, file);
    const std::string stem = entry.path().stem().string();
    MidiWriter::WriteFile(file, folder.path() / (stem + ".mid"));
    // Counted through a set, because a tab repeated within one step is expected to give a single
    // note.
    std::size_t notes = 0;
    for (const TabInfo& step : song->tabs)
      notes += std::set<std::int32_t>(step.TabNumsInts.begin(), step.TabNumsInts.end()).size();
    // Has the layout the script prints: name, format 1, 2 tracks, note-ons, note-offs. The last
    // two are equal when each note is closed.
    expected += stem + " 1 2 " + std::to_string(notes) + " " + std::to_string(notes) + "\n";
  }
  const std::string script =
      "import mido, pathlib, sys\n"
      "for p in sorted(pathlib.Path(sys.argv[1]).glob('*.mid')):\n"
      "    m = mido.MidiFile(str(p))\n"
      "    msgs = [x for t in m.tracks for x in t]\n"
      "    on = sum(1 for x in msgs if x.type == 'note_on' and x.velocity > 0)\n"
      "    off = sum(1 for x in msgs if x.type == 'note_off')\n"
      "    print(p.stem, m.type, len(m.tracks), on, off)\n";
  // The temporary stream closes at the end of this statement, so the script is complete on disk
  // before Python starts.
  std::ofstream(folder.path() / "read.py") << script;
  const auto r = testing::runCommand("/usr/bin/python3 '" + (folder.path() / "read.py").string() +
                                     "' '" + folder.path().string() + "'");
  ASSERT_EQ(r.exitCode, 0) << r.output;
  // Sorted by name on both sides.
  std::vector<std::string> lines;
  // directory_iterator promises no order, so the expected text is cut into lines again and sorted
  // before it is compared.
  std::istringstream in(expected);
  for (std::string line; std::getline(in, line);)
    lines.push_back(line);
  std::sort(lines.begin(), lines.end());
  std::string sorted;
  for (const std::string& line : lines)
    sorted += line + "\n";
  EXPECT_EQ(r.output, sorted);
}

} // namespace
} // namespace kalimba
