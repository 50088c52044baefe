#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "tests/hosts/kalimba/run_command.h"
#include "tests/support/signal_analysis.h"
#include "tests/support/temp_folder.h"

namespace kalimba {
namespace {

using testing::runCommand;

using testing::kExe;

struct Note {
  double time;
  int tine;
  std::string name;
};

// Frequency of a note name such as "E5", written here apart from the synthesiser's own table.
double NoteFrequency(const std::string& name) {
  static const std::map<char, int> fromA = {{'C', -9}, {'D', -7}, {'E', -5}, {'F', -4},
                                            {'G', -2}, {'A', 0},  {'B', 2}};
  const int octave = name.back() - '0';
  return testing::NoteHz(fromA.at(name[0]) + 12 * (octave - 4));
}

class MainJobFolder : public ::testing::Test {
protected:
  testing::TempFolder scratch{"kalimba-main-job"};
  const std::filesystem::path& out = scratch.path();
};

TEST_F(MainJobFolder, RendersALessonToAWavWhoseNotesSoundAtTheirTimesAndPitches) {
  auto r = runCommand("cd / && env -u KALIMBA_CONTENT '" + kExe + "' --out '" + out.string() + "'");
  ASSERT_EQ(r.exitCode, 0) << r.output;

  std::vector<Note> notes;
  long long frames = -1;
  std::string path;
  const std::regex noteLine(R"(note ([0-9.]+) s  tine ([0-9]+)  ([A-G][0-9]))");
  const std::regex recordedLine(R"(recorded ([0-9]+) frames .* into (.+))");
  std::istringstream lines(r.output);
  for (std::string line; std::getline(lines, line);) {
    std::smatch m;
    if (std::regex_search(line, m, noteLine))
      notes.push_back({std::stod(m[1]), std::stoi(m[2]), m[3]});
    else if (std::regex_search(line, m, recordedLine)) {
      frames = std::stoll(m[1]);
      path = m[2];
    }
  }
  ASSERT_GT(notes.size(), 10u) << r.output;
  ASSERT_GT(frames, 0) << r.output;
  ASSERT_EQ(std::filesystem::path(path).parent_path(), out) << r.output;
  EXPECT_NE(r.output.find(path + "\n"), std::string::npos) << "the file is shared\n" << r.output;

  // Read back by sox: rate, channels and length; and no sample dropped.
  auto soxi = [&](const char* flag) {
    auto info = runCommand(std::string("soxi ") + flag + " '" + path + "'");
    EXPECT_EQ(info.exitCode, 0) << info.output;
    return std::stoll(info.output);
  };
  EXPECT_EQ(soxi("-r"), 48000);
  EXPECT_EQ(soxi("-c"), 2);
  EXPECT_EQ(soxi("-s"), frames);
  EXPECT_EQ(static_cast<long long>(std::filesystem::file_size(path)), 44 + 4 * frames);

  const std::string raw = (out / "mix.f32").string();
  ASSERT_EQ(runCommand("sox '" + path + "' -t f32 -c 1 '" + raw + "'").exitCode, 0);
  std::vector<float> mono(static_cast<std::size_t>(std::filesystem::file_size(raw) / 4));
  std::ifstream(raw, std::ios::binary)
      .read(reinterpret_cast<char*>(mono.data()), static_cast<std::streamsize>(mono.size() * 4));
  const auto onsets = testing::Onsets(mono, 48000);

  constexpr double kTwoFrames = 2.0 / 64.0;
  for (const Note& n : notes) {
    bool heard = false;
    for (double t : onsets)
      heard |= std::fabs(t - n.time) <= kTwoFrames;
    EXPECT_TRUE(heard) << n.name << " at " << n.time << " s has no onset within two frames";
    // The new note's strike leads the mix just after it starts.
    const auto from = static_cast<std::size_t>((n.time + 0.02) * 48000);
    if (from + 4096 > mono.size())
      continue;
    const double expected = NoteFrequency(n.name);
    const double heardHz = testing::PeakHz(std::span<const float>(mono).subspan(from, 4096),
                                           expected / 1.2, expected * 1.2, 48000);
    EXPECT_NEAR(heardHz / expected, 1.0, 0.01) << n.name << " at " << n.time << " s";
  }
}

TEST(MainJob, ExitCodesForUsageAndFailure) {
  struct Case {
    std::string args;
    int exitCode;
    std::string says;
  } cases[] = {
      {"--bogus", 2, "unknown option '--bogus'"},
      {"--seconds -1", 2, "--seconds needs a positive number"},
      {"--preview maybe", 2, "--preview must be on or off"},
      {"--song no_such_song", 2, "no_such_song"},
      {"nosuchcommand", 2, "unknown command 'nosuchcommand'"},
      {"--content-dir", 2, "--content-dir needs a folder"},
      {"--content-dir /nonexistent/content", 1,
       "the content folder '/nonexistent/content' does not exist"},
      {"--script /nonexistent/taps.txt", 1, "cannot read script '/nonexistent/taps.txt'"},
  };
  for (const auto& c : cases) {
    auto r = runCommand("'" + kExe + "' " + c.args);
    EXPECT_EQ(r.exitCode, c.exitCode) << c.args << "\n" << r.output;
    EXPECT_NE(r.output.find(c.says), std::string::npos) << c.args << "\n" << r.output;
  }
}

// A recording that fails, in every command that records, is one line on stderr naming the file
// and the reason, and exit 1: the recorder's own line, with nothing after it. A start that cannot
// succeed is refused before the render; a write that fails (a folder of a file system that
// takes no files; refused at the start where the folder is not writable) after it.
TEST_F(MainJobFolder, AFailedRecordingIsOneLineOnStderrInEveryCommand) {
  const std::string file = (out / "plain.txt").string();
  std::ofstream(file) << "not a folder\n";
  const std::string folder = out.string();
  struct Case {
    std::string args;
    std::string says;
  } cases[] = {
      {"--seconds 1 --out /proc", "/proc/recording_"},
      {"play --taps 0:1 --wav /proc/take.wav", "/proc/take.wav"},
      {"lesson frere_jacques --seconds 1 --wav /proc/take.wav", "/proc/take.wav"},
      {"play --taps 0:1 --wav '" + folder + "'", folder + " is a folder"},
      {"lesson frere_jacques --seconds 1 --wav '" + file + "/take.wav'", file},
      {"--seconds 1 --out '" + file + "/takes'", file},
      {"--seconds 1 --data-dir '" + file + "'", file},
  };
  for (const auto& c : cases) {
    // stderr alone; stdout goes nowhere.
    auto r = runCommand("{ '" + kExe + "' " + c.args + " 2>&1 >/dev/null; }");
    EXPECT_EQ(r.exitCode, 1) << c.args << "\n" << r.output;
    EXPECT_EQ(std::count(r.output.begin(), r.output.end(), '\n'), 1) << c.args << "\n" << r.output;
    EXPECT_NE(r.output.find(c.says), std::string::npos) << c.args << "\n" << r.output;
  }
}

} // namespace
} // namespace kalimba
