/*
 * Runs the built program through the shell and checks its `tabs` actions from outside: exit code,
 * printed text and the files left on disk. The fixture gives each test a temporary folder, where
 * make and record write songs as JSON; print or a plain read then brings them back for comparison.
 * Some tests chain commands on one file, so a later check depends on what an earlier command wrote
 * and their order matters. Failures are told apart by exit code: 2 for a command line that is
 * wrong in itself, 1 for well-formed input that cannot be carried out.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>

#include "tests/hosts/kalimba/run_command.h"
#include "tests/support/temp_folder.h"

namespace kalimba {
namespace {

using testing::runCommand;

using testing::kExe;

class TabsCommand : public ::testing::Test {
protected:
  std::string path(const std::string& name) const { return (folder_ / name).string(); }
  // Gives the raw bytes, so two files can be compared exactly. A file that cannot be opened reads
  // as an empty string rather than failing the test.
  std::string read(const std::string& name) const {
    std::ifstream in(folder_ / name, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
  }
  // The arguments go to the shell as they stand. Callers must put single quotes around paths, key
  // scripts and texts with spaces, or the shell would split them.
  testing::CommandResult tabs(const std::string& args) const {
    return runCommand("'" + kExe + "' tabs " + args);
  }

  // Must stay above folder_, which refers to its path: members are initialised in the order they
  // are declared.
  testing::TempFolder scratch_{"kalimba-tabs-command"};
  const std::filesystem::path& folder_ = scratch_.path();
};

TEST_F(TabsCommand, TextFormToAssetAndBackIsUnchanged) {
  // An empty item between commas is a step without notes, and it must survive at the end too:
  // "4,5," has three steps and "," has two. "17-16-15" shows that a chord keeps the order it was
  // written in.
  for (const std::string text : {"1,3-5,,10", "4,5,", ",", "17-16-15,1,,,2", "7"}) {
    auto made =
        tabs("make --notes 17 --name Song --text '" + text + "' --out '" + path("a.json") + "'");
    ASSERT_EQ(made.exitCode, 0) << text << "\n" << made.output;
    const std::string asset = read("a.json");
    EXPECT_NE(asset.find("\"type\": \"Tabs\""), std::string::npos) << asset;
    EXPECT_NE(asset.find("\"totalNotes\": 17"), std::string::npos) << asset;
    EXPECT_NE(asset.find("\"Name\": \"Song\""), std::string::npos) << asset;

    auto printed = tabs("print '" + path("a.json") + "'");
    ASSERT_EQ(printed.exitCode, 0) << printed.output;
    EXPECT_EQ(printed.output, text + "\n");

    // Made again from what was printed: the same file, byte for byte.
    ASSERT_EQ(
        tabs("make --notes 17 --name Song --text '" + text + "' --out '" + path("b.json") + "'")
            .exitCode,
        0);
    EXPECT_EQ(read("b.json"), asset) << text;
  }
}

TEST_F(TabsCommand, BadTextFormFailsNamingTheStepAndWritesNothing) {
  // Steps count from 1 and are split at the commas, so "1--2" is step 3. The empty piece between
  // its two dashes is what fails as an integer.
  auto r = tabs("make --text '3,5,1--2,4' --out '" + path("bad.json") + "'");
  EXPECT_EQ(r.exitCode, 1) << r.output;
  EXPECT_NE(r.output.find("step 3 (\"1--2\")"), std::string::npos) << r.output;
  EXPECT_NE(r.output.find("not a decimal integer"), std::string::npos) << r.output;
  EXPECT_FALSE(std::filesystem::exists(path("bad.json")));
}

TEST_F(TabsCommand, RecordsAKeyScriptThroughTheRecorderAndSavesTheSong) {
  // Each event is frame:key. Shift held turns key 5 into tab 15, alt held gathers 1 and 3 until
  // its release on frame 10 adds them as one chord, and space adds an empty step.
  const std::string script = "1:1 3:shift+ 4:5 5:shift- 7:alt+ 8:1 9:3 10:alt- 12:space 14:8";
  auto r = tabs("record --keys '" + script + "' --out '" + path("rec.json") + "'");
  ASSERT_EQ(r.exitCode, 0) << r.output;
  // The chord [1, 3], numbered as the instrument shows its tines.
  EXPECT_NE(r.output.find("frame 10: tine 1 sounds\nframe 10: tine 3 sounds"), std::string::npos)
      << r.output;
  EXPECT_NE(r.output.find("frame 10: Added notes: 2"), std::string::npos) << r.output;
  EXPECT_NE(r.output.find("frame 12: Added Mute"), std::string::npos) << r.output;
  auto printed = tabs("print '" + path("rec.json") + "'");
  EXPECT_EQ(printed.output, "1,15,1-3,,8\n");
  // No --notes was given, so a song recorded into a new file is for 17 tines.
  EXPECT_NE(read("rec.json").find("\"totalNotes\": 17"), std::string::npos);

  // An existing song is edited in place: recording appends unless --clear is given.
  ASSERT_EQ(tabs("record --keys '2:space 3:9' --out '" + path("rec.json") + "'").exitCode, 0);
  // The space becomes the empty step between 8 and 9; the five steps already in the file stay in
  // front.
  EXPECT_EQ(tabs("print '" + path("rec.json") + "'").output, "1,15,1-3,,8,,9\n");
  ASSERT_EQ(tabs("record --clear --keys '2:0' --out '" + path("rec.json") + "'").exitCode, 0);
  // With --clear the old steps are gone, and key 0 stands for tab 10.
  EXPECT_EQ(tabs("print '" + path("rec.json") + "'").output, "10\n");
}

TEST_F(TabsCommand, SongsWithNoStepOrTabsTheModelCannotPlayAreRefusedOnOneLine) {
  // A song for 11 tines with a 12 in it, kept on purpose.
  ASSERT_EQ(
      tabs("make --notes 11 --text '1,12' --allow-unplayable --out '" + path("odd.json") + "'")
          .exitCode,
      0);
  // The rows run in order on one odd.json: the refused recording must leave it as it was before
  // the last row, with --clear, replaces it.
  struct Case {
    std::string args;
    int exitCode;
    std::string says; // on the one line of stderr
    // For a row with its own --out this means that the bytes of odd.json changed, since that file
    // exists either way.
    bool written;
  } cases[] = {
      {"make --text ''", 1, "--text: the song has no step", false},
      {"make --text '20,0,1' --notes 11", 1,
       "--text: step 1 plays tab 20, which the 11-tine model does not have (tabs 1 to 11); 2 "
       "steps in all cannot be played (--allow-unplayable keeps them)",
       false},
      {"make --text '1,2-16' --notes 15", 1, "--text: step 2 plays tab 16", false},
      {"make --text '20,0,1' --notes 11 --allow-unplayable", 0,
       "warning: --text: step 1 plays tab 20", true},
      {"make --text '1-17' --notes 17", 0, "", true},
      {"record --keys '1:alt'", 1, "--keys: the song has no step", false},
      {"record --keys '2:1' --notes 11 --out '" + path("odd.json") + "'", 1,
       path("odd.json") + ": step 2 plays tab 12, which the 11-tine model does not have", false},
      {"record --keys '2:1' --clear --out '" + path("odd.json") + "'", 0, "", true},
  };
  for (const auto& c : cases) {
    // Removes what an earlier row wrote, so that finding the file afterwards proves this row wrote
    // it.
    std::filesystem::remove(path("song.json"));
    const bool ownOut = c.args.find("--out") == std::string::npos;
    const std::string args = c.args + (ownOut ? " --out '" + path("song.json") + "'" : "");
    const std::string before = read("odd.json");
    // The order of the redirections matters: stderr first takes over the captured stdout, then
    // stdout alone is thrown away. The output checked below is therefore only what went to stderr.
    auto r = runCommand("{ '" + kExe + "' tabs " + args + " 2>&1 >/dev/null; }");
    EXPECT_EQ(r.exitCode, c.exitCode) << args << "\n" << r.output;
    const auto lines = std::count(r.output.begin(), r.output.end(), '\n');
    // A row with nothing to say must leave stderr empty. This count is what checks it, because the
    // search below finds an empty text in any output.
    EXPECT_EQ(lines, c.says.empty() ? 0 : 1) << args << "\n" << r.output;
    EXPECT_NE(r.output.find(c.says), std::string::npos) << args << "\n" << r.output;
    if (ownOut)
      EXPECT_EQ(std::filesystem::exists(path("song.json")), c.written) << args;
    else
      EXPECT_EQ(read("odd.json") != before, c.written) << args;
  }
}

TEST_F(TabsCommand, ExitCodesForUsageAndFailure) {
  // The rows stop at different stages: choosing the action, reading its options, then the song
  // text, file or key script. The chord row has twelve numbers in step 2, one over the limit of
  // 11, and 1e3 is refused because a frame takes digits only.
  struct Case {
    std::string args;
    int exitCode;
    std::string says;
  } cases[] = {
      {"", 2, "missing make, print, record, from-midi, to-midi or sheet"},
      {"play", 2, "unknown action 'play'"},
      {"make --text 1", 2, "make takes --text TEXT --out FILE"},
      {"make --notes 12 --text 1 --out x.json", 2, "--notes must be 8, 10, 11, 15, 17 or 21"},
      {"make --text", 2, "--text needs a value"},
      {"make --text 1,1-2-3-4-5-6-7-8-9-10-11-1 --out '" + path("big.json") + "'", 1,
       "--text: chord too large at step 2: more than 11 numbers"},
      {"print --bogus", 2, "unknown option '--bogus'"},
      {"print", 2, "print takes one FILE"},
      {"print '" + path("none.json") + "'", 1, path("none.json") + ": cannot open the file"},
      {"record --keys '1:x' --out '" + path("r.json") + "'", 1, "event 1 '1:x'"},
      {"record --keys '0:1' --out '" + path("r.json") + "'", 1, "frame is not a whole number"},
      {"record --keys '99999999999:1' --out '" + path("r.json") + "'", 1,
       "frame is not a whole number from 1 to 230400"},
      {"record --keys '1e3:1' --out '" + path("r.json") + "'", 1, "frame is not a whole number"},
  };
  for (const auto& c : cases) {
    auto r = tabs(c.args);
    EXPECT_EQ(r.exitCode, c.exitCode) << c.args << "\n" << r.output;
    EXPECT_NE(r.output.find(c.says), std::string::npos) << c.args << "\n" << r.output;
  }
  EXPECT_EQ(tabs("--help").exitCode, 0);
}

} // namespace
} // namespace kalimba
