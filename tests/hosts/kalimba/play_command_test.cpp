/*
 * Runs the built program's play command through a shell and checks what comes back: exit code,
 * printed notes, JSON, or a recorded WAV. Printed notes go through heard(); recordings go through
 * WavLeft() and a peak-frequency measure, which tells which voice sounded. Scripts, fonts,
 * settings and recordings live in a TempFolder, and must be written before the command that reads
 * them starts. runCommand joins stderr to stdout, so a check on the number of lines covers both
 * streams.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "hosts/kalimba/taps.h"
#include "platform/data/data_context.h"
#include "platform/data/data_document.h"
#include "tests/hosts/kalimba/run_command.h"
#include "tests/support/signal_analysis.h"
#include "tests/support/sound_font_writer.h"
#include "tests/support/temp_folder.h"
#include "tests/support/vorbis_encoder.h"

namespace kalimba {
namespace {

using testing::runCommand;

using testing::kExe;

// One printed note. The time stays text so that it compares exactly as printed, to three decimals,
// while the strength is a number because the tests only check its range.
struct Heard {
  std::string time;
  int tine;
  std::string note;
  double strength;
};

// The "TIME s  tine N  NOTE  strength S" lines of the output.
std::vector<Heard> heard(const std::string& output) {
  // The note is one letter and one digit, so a line with a sharp such as D#4 does not match and is
  // left out of the result. The tuning test therefore searches the raw output instead.
  static const std::regex line(R"(([0-9.]+) s  tine ([0-9]+)  ([A-G][0-9])  strength ([0-9.]+))");
  std::vector<Heard> notes;
  // A default-built iterator marks the end. Group 0 would be the whole match, so the four fields
  // are groups 1 to 4.
  for (auto it = std::sregex_iterator(output.begin(), output.end(), line);
       it != std::sregex_iterator(); ++it)
    notes.push_back({(*it)[1], std::stoi((*it)[2]), (*it)[3], std::stod((*it)[4])});
  return notes;
}

// Gives each test its own folder and a freshly written script. scratch must stay declared before
// script, because members are initialised in that order and script's path is built from scratch.
class PlayCommand : public ::testing::Test {
protected:
  void SetUp() override {
    // The four taps cover the accepted forms: a blank or a colon between time and tine, a
    // whole-line comment, an empty line and a trailing comment. The unnamed stream closes at the
    // end of the statement, so the file is complete before a command reads it.
    std::ofstream(script) << "# a rising arpeggio, then the top tine\n"
                             "0 1\n"
                             "0.5:3\n"
                             "\n"
                             "1.0 5   # G4\n"
                             "1.5 17\n";
  }
  testing::TempFolder scratch{"kalimba-play"};
  std::filesystem::path script = scratch / "taps.txt";
};

// Plays the same four taps under five sets of options. Only the times may differ between them;
// tines and notes must come out the same.
TEST_F(PlayCommand, PlaysAScriptInEveryGestureAndRoutingMode) {
  struct Case {
    std::string args;
    std::vector<std::string> times; // press: on landing; swipe, hybrid: after the lift
  };
  // A swipe sounds 0.062 s after the press of the same tap, 0.562 against 0.500, and a hybrid
  // about 0.047 s after it. The raycast rows repeat the times of the rows without it, so the
  // routing must not shift a note.
  const Case cases[] = {
      {"--model 17", {"0.016", "0.500", "1.000", "1.500"}},
      {"--gesture hybrid", {"0.062", "0.547", "1.047", "1.547"}},
      {"--gesture swipe", {"0.078", "0.562", "1.062", "1.562"}},
      {"--raycast", {"0.016", "0.500", "1.000", "1.500"}},
      {"--raycast --gesture swipe", {"0.078", "0.562", "1.062", "1.562"}},
  };
  // Tines climb the C major scale from C4, seven to an octave: tine 17 is 14 above tine 3, so E4
  // becomes E6. The order follows the script, as the loop pairs entries by index.
  const std::vector<std::pair<int, std::string>> notes = {
      {1, "C4"}, {3, "E4"}, {5, "G4"}, {17, "E6"}};
  for (const Case& c : cases) {
    auto r = runCommand("'" + kExe + "' play " + c.args + " --script '" + script.string() + "'");
    ASSERT_EQ(r.exitCode, 0) << c.args << "\n" << r.output;
    const auto got = heard(r.output);
    // Stops the test on a wrong count, since the loop below indexes got, notes and c.times with
    // the same i.
    ASSERT_EQ(got.size(), notes.size()) << c.args << "\n" << r.output;
    for (std::size_t i = 0; i < got.size(); ++i) {
      EXPECT_EQ(got[i].time, c.times[i]) << c.args << ", note " << i;
      EXPECT_EQ(got[i].tine, notes[i].first) << c.args << ", note " << i;
      EXPECT_EQ(got[i].note, notes[i].second) << c.args << ", note " << i;
      // Taps land well down the tine: a firm note, never a silent or saturated one.
      EXPECT_GT(got[i].strength, 0.5) << c.args << ", note " << i;
      EXPECT_LT(got[i].strength, 0.9) << c.args << ", note " << i;
    }
  }
}

// The first command takes its taps from the command line alone and reports as JSON. The second
// adds one tap to the fixture's script and reports as text.
TEST_F(PlayCommand, TapsFromTheCommandLineJoinTheScriptAndJsonGivesTheSame) {
  auto r = runCommand("'" + kExe + "' play --model 11 --json --taps \"0.25:2,0.75:11\"");
  ASSERT_EQ(r.exitCode, 0) << r.output;
  ReadContext context("<output>");
  const DataDocument doc = DataDocument::parse(r.output, "<output>");
  const DataNode out = doc.root(context);
  EXPECT_EQ(out.member("model").asInteger(0, 100), 11);
  EXPECT_EQ(out.member("gesture").asString(), "press");
  EXPECT_EQ(out.member("routing").asString(), "rectangle");
  const DataNode notes = out.member("notes");
  ASSERT_EQ(notes.size(), 2u) << r.output;
  const struct {
    double time;
    int tine;
    const char* note;
  } expected[] = {{0.25, 2, "D4"}, {0.75, 11, "F5"}};
  for (std::size_t i = 0; i < 2; ++i) {
    // 0.25 and 0.75 have exact binary forms, so plain equality is enough here.
    EXPECT_EQ(notes[i].member("time").asNumber(), expected[i].time) << r.output;
    EXPECT_EQ(notes[i].member("tine").asInteger(0, 100), expected[i].tine) << r.output;
    EXPECT_EQ(notes[i].member("note").asString(), expected[i].note) << r.output;
    EXPECT_GT(notes[i].member("strength").asNumber(), 0.5) << r.output;
  }

  r = runCommand("'" + kExe + "' play --taps 0.25:2 --script '" + script.string() + "'");
  ASSERT_EQ(r.exitCode, 0) << r.output;
  const auto got = heard(r.output);
  // Four taps from the script and one from --taps. Sorted by time they start 0, 0.25, 0.5, so the
  // added tap lands at index 1, between the script's first two.
  ASSERT_EQ(got.size(), 5u) << r.output;
  EXPECT_EQ(got[1].tine, 2) << "taps are played in time order";
}

// A fault in the command line itself exits with 2, while a script or content folder that cannot be
// used exits with 1. The limit on taps shows both: too many in --taps gives 2, too many by way of
// the script gives 1.
TEST_F(PlayCommand, ExitCodesForUsageAndFailure) {
  const std::string bad = script.string() + ".bad";
  std::ofstream(bad) << "0 1\nsoon 2\n";
  // As many taps as a command plays: one more from anywhere is too many.
  const std::string full = script.string() + ".full";
  std::string lines, list = "0:1";
  for (std::size_t i = 0; i < host::kMaxTaps; ++i) {
    lines += "0 1\n";
    list += ",0:1";
  }
  std::ofstream(full) << lines;
  struct Case {
    std::string args;
    int exitCode;
    std::string says;
  } cases[] = {
      {"", 2, "nothing to play"},
      {"--model 12 --taps 0:1", 2, "--model must be 8, 10, 11, 15, 17 or 21, not '12'"},
      {"--gesture flick --taps 0:1", 2, "--gesture must be press, swipe or hybrid"},
      {"--taps 0:1,x", 2, "--taps: expected TIME:TINE, got 'x'"},
      {"--taps -1:1", 2, "tap time '-1'"},
      {"--model 15 --taps 0:16", 2, "tine 16 is not on the 15-tine model"},
      {"--taps", 2, "--taps needs a value"},
      {"--loud --taps 0:1", 2, "unknown option '--loud'"},
      {"--script /nonexistent/taps.txt", 1, "cannot read script '/nonexistent/taps.txt'"},
      {"--script '" + bad + "'", 1, bad + ":2: tap time 'soon'"},
      {"--taps 0:1 --script '" + full + "'", 1,
       fmt::format("{}:{}: more than {} taps", full, host::kMaxTaps, host::kMaxTaps)},
      {"--taps " + list, 2, fmt::format("--taps: more than {} taps", host::kMaxTaps)},
      {"--content-dir /nonexistent/content --taps 0:1", 1,
       "the content folder '/nonexistent/content' does not exist"},
  };
  for (const auto& c : cases) {
    auto r = runCommand("'" + kExe + "' play " + c.args);
    EXPECT_EQ(r.exitCode, c.exitCode) << c.args << "\n" << r.output;
    EXPECT_NE(r.output.find(c.says), std::string::npos) << c.args << "\n" << r.output;
    // Exactly one line break means the message stands alone, with no usage text or played notes
    // around it.
    EXPECT_EQ(std::count(r.output.begin(), r.output.end(), '\n'), 1) << c.args << "\n" << r.output;
  }
  auto help = runCommand("'" + kExe + "' play --help");
  EXPECT_EQ(help.exitCode, 0);
  EXPECT_NE(help.output.find("usage: kalimba play"), std::string::npos);
}

// The 11-tine model with its tine objects A4 to F5 cut out: a content file that says 11 tines
// and has 5.
std::string cutModel() {
  std::ifstream in(std::string(KALIMBA_CONTENT_DIR) + "/scenes/kalimba11.json");
  const std::string text{std::istreambuf_iterator<char>(in), {}};
  // Steps back from the name to the nearest opening brace. That is the start of the tine's object
  // only while no nested object comes before the name in the content file.
  const std::size_t first = text.rfind('{', text.find("\"name\": \"A4\""));
  std::size_t end = text.rfind('{', text.find("\"name\": \"F5\""));
  // Walks from the opening brace of F5 to its matching closing one: for {a{b}} the depth goes 1,
  // 2, 1, 0. Braces inside strings would be counted too.
  for (int depth = 0; end < text.size(); ++end) {
    depth += text[end] == '{' ? 1 : text[end] == '}' ? -1 : 0;
    if (depth == 0)
      break;
  }
  // Cuts from the comma before A4 through the closing brace of F5. Taking that comma along keeps
  // the JSON valid: [G4, A4, F5] becomes [G4], not [G4, ].
  return text.substr(0, text.rfind(',', first)) + text.substr(end + 1);
}

// Tine 9 is within the 11 that the file claims but past the 5 it holds, so only a check against
// the loaded tines can refuse it. Tine 5 is the last one kept and must still play.
TEST(PlayCommandModel, TapsAreCheckedAgainstTheTinesTheLoadedModelHas) {
  testing::TempFolder scratch("kalimba-cut-content");
  const std::filesystem::path content = scratch / "cut-content";
  std::filesystem::copy(KALIMBA_CONTENT_DIR, content, std::filesystem::copy_options::recursive);
  // Opening the stream empties the copied file. cutModel() reads from the original content folder,
  // so its input is untouched.
  std::ofstream(content / "scenes" / "kalimba11.json") << cutModel();
  const std::string play =
      "'" + kExe + "' play --content-dir '" + content.string() + "' --model 11 ";

  auto kept = runCommand(play + "--taps 0:5");
  EXPECT_EQ(kept.exitCode, 0) << kept.output;
  EXPECT_EQ(heard(kept.output).size(), 1u) << kept.output;
  for (const std::string gesture : {"press", "swipe"}) {
    auto r = runCommand(play + "--gesture " + gesture + " --taps 0:1,0.5:9");
    EXPECT_EQ(r.exitCode, 2) << gesture << "\n" << r.output;
    // The whole output is compared, so the valid tap on tine 1 must not have been played and
    // printed before the refusal.
    EXPECT_EQ(r.output,
              "kalimba play: tine 9 is not on the model loaded for --model 11 (5 tines)\n")
        << gesture;
  }
  std::filesystem::remove_all(content);
}

TEST(PlayCommandWav, RecordsTheMixToAWavThatSoxReads) {
  testing::TempFolder scratch("kalimba-play-wav");
  const std::string wav = (scratch / "play.wav").string();
  auto r = runCommand("'" + kExe + "' play --taps 0:1,0.5:8 --wav '" + wav + "'");
  ASSERT_EQ(r.exitCode, 0) << r.output;
  EXPECT_NE(r.output.find(wav), std::string::npos) << "the written file is shared\n" << r.output;
  EXPECT_NE(r.output.find("tine 8  C5"), std::string::npos) << r.output;
  // Asks soxi for one header field: -r the sample rate, -c the channels, -s the samples per
  // channel. stol stops at the line break that ends the output.
  auto soxi = [&](const char* flag) {
    auto info = runCommand(std::string("soxi ") + flag + " '" + wav + "'");
    EXPECT_EQ(info.exitCode, 0) << info.output;
    return std::stol(info.output);
  };
  EXPECT_EQ(soxi("-r"), 48000);
  EXPECT_EQ(soxi("-c"), 2);
  // 0.5 s of taps, 0.5 s after them, then the ring-out: less than 5 s after the last note.
  EXPECT_GT(soxi("-s"), 48000);
  // The last tap is at 0.5 s, so 5 s after it is 5.5 s, or 264000 samples per channel.
  EXPECT_LT(soxi("-s"), 5.5 * 48000);
}

// The left channel of a 16-bit or float WAV file.
std::vector<float> WavLeft(const std::string& path) {
  const std::string bytes = testing::readTextFile(path);
  // Joins two bytes, low byte first: 0x34 0x12 gives 0x1234. The casts to unsigned char keep bytes
  // from 0x80 up from turning negative and spoiling the upper bits.
  auto u16 = [&](size_t at) {
    return static_cast<unsigned>(static_cast<unsigned char>(bytes[at]) |
                                 (static_cast<unsigned char>(bytes[at + 1]) << 8));
  };
  auto u32 = [&](size_t at) { return u16(at) | (u16(at + 2) << 16); };
  unsigned format = 0, channels = 0, bits = 0;
  std::vector<float> left;
  // Chunks start after the 12 bytes of RIFF header, each with a 4-byte name and a 4-byte size
  // before its body. The fmt chunk has to come before data: until the channels are known a data
  // chunk is skipped, as a frame of 0 bytes would never advance the loop.
  for (size_t at = 12; at + 8 <= bytes.size();) {
    const std::string id = bytes.substr(at, 4);
    const size_t size = u32(at + 4), body = at + 8;
    if (id == "fmt ") {
      format = u16(body), channels = u16(body + 2), bits = u16(body + 14);
    } else if (id == "data" && channels > 0) {
      const size_t frame = channels * bits / 8;
      // Moves a whole frame at a time and reads its first sample, which is the left channel;
      // 16-bit stereo has frames of 4 bytes. The second bound stops at the end of the file when
      // the chunk claims more than is there.
      for (size_t f = body; f + frame <= body + size && f + frame <= bytes.size(); f += frame) {
        if (format == 3 && bits == 32) {
          uint32_t raw = u32(f);
          float v;
          std::memcpy(&v, &raw, sizeof v);
          left.push_back(v);
        } else {
          // The cast to int16_t brings back the sign, so 0xFFFF is -1, and the division maps the
          // samples to -1 up to just under 1.
          left.push_back(static_cast<float>(static_cast<int16_t>(u16(f))) / 32768.0f);
        }
      }
    }
    // Chunk bodies are padded to an even length: one of 5 bytes takes up 6.
    at = body + size + (size & 1);
  }
  return left;
}

TEST(PlayCommandSound, TheVoiceVolumeAndRoomOptions) {
  testing::TempFolder scratch("kalimba-play-sound");
  const std::string font = (scratch / "tines.sf2").string();
  std::ofstream(font, std::ios::binary) << testing::TestFont();
  const std::string compressed = (scratch / "tines.sf3").string();
  std::ofstream(compressed, std::ios::binary) << testing::TestFont(3, testing::EncodeVorbis);
  const std::string wav = (scratch / "play.wav").string();
  // Tab 1 is C4: the test font's 100 Hz sine, tuned 10 cents down, in place of the synthesised
  // 261.6 Hz.
  for (const std::string& voice : {font + ":Kalimba", font, compressed}) {
    auto r = runCommand("'" + kExe + "' play --taps 0:1 --voice '" + voice +
                        "' --volume 0.8 --room 0.2 --wav '" + wav + "'");
    ASSERT_EQ(r.exitCode, 0) << r.output;
    const std::vector<float> left = WavLeft(wav);
    ASSERT_GT(left.size(), 48000u);
    // Skips the first 0.1 s, where the note starts, and takes 32768 samples. The last index used
    // is below 37568, which the length check above covers.
    const std::vector<float> part(left.begin() + 4800, left.begin() + 4800 + 32768);
    // 10 cents below 100 Hz is 100 * 2^(-10/1200), about 99.4 Hz. The synthesised tine at 261.6 Hz
    // is far outside the tolerance.
    EXPECT_NEAR(testing::PeakHz(part, 50, 1000, 48000), 99.4, 1.0) << voice;
  }
  struct Bad {
    std::string args;
    std::string says;
  } bad[] = {
      {"--voice '" + (scratch / "none.sf2").string() + "'", "none.sf2: cannot open"},
      {"--voice '" + font + ":Marimba'", "no preset \"Marimba\""},
      {"--volume 1.5", "--volume"},
      {"--room -0.1", "--room"},
  };
  // The lesson and the main job read the same options.
  for (const std::string command : {"play --taps 0:1", "lesson ode_to_joy", "--seconds 1"})
    for (const Bad& b : bad) {
      auto r = runCommand("'" + kExe + "' " + command + " " + b.args);
      // A voice file that cannot be opened counts as a bad option value and exits with 2, unlike
      // an unreadable script, which exits with 1.
      EXPECT_EQ(r.exitCode, 2) << command << " " << b.args << "\n" << r.output;
      EXPECT_NE(r.output.find(b.says), std::string::npos) << command << " " << b.args << "\n"
                                                          << r.output;
    }
}

// Without --voice the commands play the voice the app keeps in the data folder's settings; a kept
// voice that cannot be read costs a line, not the run.
TEST(PlayCommandSound, WithoutVoiceTheKeptVoicePlays) {
  testing::TempFolder scratch("kalimba-play-kept");
  const std::string font = (scratch / "tines.sf2").string();
  std::ofstream(font, std::ios::binary) << testing::TestFont();
  const auto data = scratch / "data";
  std::filesystem::create_directories(data);
  const std::string wav = (scratch / "play.wav").string();
  // Replaces the settings file on each call, so no case sees the voice kept by the one before.
  auto keep = [&](const std::string& voice) {
    std::ofstream(data / "settings.txt", std::ios::binary)
        << "kalimba-settings 1\nVoice=\"" << voice << "\"\nVoicePreset=\"Kalimba\"\n";
  };
  struct Case {
    const char* name;
    std::string kept;
    std::string args;
    double hz;
    std::string says;
  };
  // The peak tells the voices apart: 99.4 Hz is the test font, 261.6 Hz the synthesised C4. The
  // last path has an extra x and names no file, so the run must fall back to the synthesised voice
  // and name the path.
  const Case cases[] = {
      {"the kept voice", font, "", 99.4, ""},
      {"--voice wins", font, "--voice synth", 261.6, ""},
      {"a kept voice that is gone", font + "x", "", 261.6, "tines.sf2x"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    keep(c.kept);
    const std::string before = testing::readTextFile(data / "settings.txt");
    // The assignment before the program sets KALIMBA_DATA for this one command only, so later
    // tests do not inherit it.
    auto r = runCommand("KALIMBA_DATA='" + data.string() + "' '" + kExe + "' play --taps 0:1 " +
                        c.args + " --wav '" + wav + "'");
    ASSERT_EQ(r.exitCode, 0) << r.output;
    if (!c.says.empty()) {
      EXPECT_NE(r.output.find(c.says), std::string::npos) << r.output;
    }
    const std::vector<float> left = WavLeft(wav);
    ASSERT_GT(left.size(), 48000u);
    const std::vector<float> part(left.begin() + 4800, left.begin() + 4800 + 32768);
    EXPECT_NEAR(testing::PeakHz(part, 50, 1000, 48000), c.hz, 2.0);
    // Playing must not rewrite the settings, neither when --voice overrides the kept voice nor
    // when that voice is gone.
    EXPECT_EQ(testing::readTextFile(data / "settings.txt"), before) << "left as it was";
  }
}

// Without --tuning the commands play the tuning the app keeps in the data folder's settings, a
// preset or the tines' own notes (the ones past those given in C major); --tuning wins.
TEST(PlayCommandSound, WithoutTuningTheKeptTuningPlays) {
  testing::TempFolder scratch("kalimba-play-tuning");
  const auto data = scratch / "data";
  std::filesystem::create_directories(data);
  struct Case {
    const char* settings;
    const char* args;
    const char* tabs; // the notes of tabs 2 and 17
  };
  // Two notes are given, so tab 2 takes D#4 and tab 17, past the list, falls back to E6. The last
  // row keeps the same settings and adds --tuning, so D4 in place of D#4 shows that the option
  // wins.
  const Case cases[] = {
      {"Tuning=3\nTuningNotes=\"C4,D#4\"\n", "", "D#4 E6"},
      {"Tuning=1\n", "", "A3 B5"},
      {"Tuning=3\nTuningNotes=\"C4,D#4\"\n", "--tuning c-major", "D4 E6"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.settings) + c.args);
    std::ofstream(data / "settings.txt", std::ios::binary) << "kalimba-settings 1\n" << c.settings;
    auto r = runCommand("KALIMBA_DATA='" + data.string() + "' '" + kExe +
                        "' play --taps 0:2,0.5:17 " + c.args);
    ASSERT_EQ(r.exitCode, 0) << r.output;
    const std::string tabs = c.tabs;
    const std::string second = tabs.substr(0, tabs.find(' '));
    const std::string last = tabs.substr(tabs.find(' ') + 1);
    // The two blanks after the note close the match, so a longer note name cannot pass for a
    // shorter one.
    EXPECT_NE(r.output.find("tine 2  " + second + "  "), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("tine 17  " + last + "  "), std::string::npos) << r.output;
  }
}

} // namespace
} // namespace kalimba
