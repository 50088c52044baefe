// Recording from the app's lesson screen, end to end in a virtual display: the record buttons
// clicked through SDL's event queue, the files checked from outside (ffprobe for the MP4). Each
// run records a few seconds at fixed 1/60 s steps and finishes its files before it exits.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <regex>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "tests/hosts/app/app_run.h"
#include "tests/hosts/kalimba/run_command.h"
#include "tests/support/temp_folder.h"

namespace kalimba {
namespace {

using RecordAppRun = testing::AppRun;

// The centre of a UI rectangle as a 1280 x 720 window lays it out, as "X Y" from the bottom left.
std::string recordCentre(const std::string& scene, const std::string& path) {
  const Rect s = testing::laidOut(scene, path);
  return fmt::format("{:.1f} {:.1f}", s.x + s.width / 2, s.y + s.height / 2);
}

std::string recordClick(double time, const std::string& scene, const std::string& path) {
  const std::string at = recordCentre(scene, path);
  return fmt::format("{} mouse down {}\n{} mouse up {}\n", time, at, time + 0.05, at);
}

std::string recordButton(double time, const std::string& name) {
  return recordClick(time, "scenes/record_buttons.json", "RecordButtons/Panel/" + name);
}

// The game time of the trace's first "record T TEXT" line with that text, if any.
std::optional<double> recordLine(const std::string& trace, const std::string& text) {
  std::smatch m;
  if (!std::regex_search(trace, m, std::regex("record ([0-9.]+) " + text + "\n")))
    return std::nullopt;
  return std::stod(m[1]);
}

std::vector<std::filesystem::path> filesIn(const std::filesystem::path& folder,
                                           const std::string& extension) {
  std::vector<std::filesystem::path> found;
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(folder, ec))
    if (entry.path().extension() == extension)
      found.push_back(entry.path());
  return found;
}

// The video stream's frame count as ffprobe decodes it.
int videoFrames(const std::filesystem::path& file) {
  const std::string command = "ffprobe -v error -count_frames -select_streams v -show_entries "
                              "stream=nb_read_frames -of csv=p=0 '" +
                              file.string() + "'";
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe)
    return -1;
  char line[64] = {};
  const bool read = std::fgets(line, sizeof line, pipe) != nullptr;
  pclose(pipe);
  return read ? std::atoi(line) : -1;
}

// The loudest 16-bit sample of a WAV file's data after its 44-byte header.
int wavPeak(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  in.seekg(44);
  int peak = 0;
  for (char bytes[2]; in.read(bytes, 2);) {
    const auto value = static_cast<std::int16_t>(static_cast<unsigned char>(bytes[0]) |
                                                 static_cast<unsigned char>(bytes[1]) << 8);
    peak = std::max(peak, std::abs(static_cast<int>(value)));
  }
  return peak;
}

class AppRecordHeavy : public ::testing::Test {
protected:
  std::filesystem::path data() const { return folder_ / "data"; }
  std::filesystem::path gallery() const { return data() / "gallery" / "Dazivar"; }

  RecordAppRun run(const std::string& script, const std::string& options) {
    return testing::runApp(folder_.path(), script, options);
  }

  // The one MP4 in the gallery's album holds a frame for every 1/30 s the recording ran.
  void expectVideoOf(double seconds) {
    const auto videos = filesIn(gallery(), ".mp4");
    ASSERT_EQ(videos.size(), 1u) << gallery();
    const int frames = videoFrames(videos[0]);
    EXPECT_NEAR(frames, seconds * 30, 2) << videos[0] << " over " << seconds << " s";
  }

  testing::TempFolder folder_{"kalimba-app-record"};
};

// Video, stopped with the stop button: saved into the gallery, its path on the panel. Then audio,
// which hears the tine struck meanwhile and ends as the lesson is left; Escape on home quits.
TEST_F(AppRecordHeavy, TheLessonsButtonsRecordAVideoAndAWav) {
  const std::string script = recordClick(0.2, "scenes/home17.json", "HomeUI/SongsList/Song3") +
                             recordButton(0.6, "StartVideo") + recordButton(3.6, "Stop") +
                             recordButton(4.0, "StartAudio") +
                             "4.3 key down 5\n4.4 key up 5\n5.0 key down escape\n"
                             "5.05 key up escape\n5.3 key down escape\n5.35 key up escape\n";
  const RecordAppRun r = run(script, "--quit-after 20");
  ASSERT_EQ(r.exitCode, 0) << r.out << r.errors;
  EXPECT_NE(r.out.find("screen lesson\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("Starting video..."), std::string::npos) << r.out;
  const auto began = recordLine(r.out, "Recording video");
  ASSERT_TRUE(began) << r.out;
  EXPECT_NEAR(*began, 1.65, 0.1) << "a second after the click";
  const auto saved = recordLine(r.out, "saved Saved \\S+\\.mp4");
  ASSERT_TRUE(saved) << r.out;
  EXPECT_NEAR(*saved, 3.65, 0.05) << "the path shows as the stop is clicked";
  expectVideoOf(*saved - *began);
  // Once the gallery has its copy and the first file is gone, the label names the copy.
  const auto videos = filesIn(gallery(), ".mp4");
  ASSERT_EQ(videos.size(), 1u) << gallery();
  EXPECT_NE(r.out.find("saved Saved " + videos[0].string() + "\n"), std::string::npos) << r.out;

  ASSERT_TRUE(recordLine(r.out, "Recording audio")) << r.out;
  EXPECT_EQ(r.out.find("frame 400 "), std::string::npos) << "Escape on home quits";
  const auto wavs = filesIn(data() / "recordings", ".wav");
  ASSERT_EQ(wavs.size(), 1u) << r.out << r.errors;
  EXPECT_GT(wavPeak(wavs[0]), 1000) << wavs[0] << ": the struck tine is in the mix";
}

// The app told to quit while a video records (as when its window is closed) stops it, finishes
// and saves the file, and only then exits.
TEST_F(AppRecordHeavy, QuittingWhileAVideoRecordsSavesItFirst) {
  const std::string script = recordClick(0.2, "scenes/home17.json", "HomeUI/SongsList/Song3") +
                             recordButton(0.6, "StartVideo");
  const RecordAppRun r = run(script, "--quit-after 3");
  ASSERT_EQ(r.exitCode, 0) << r.out << r.errors;
  const auto began = recordLine(r.out, "Recording video");
  ASSERT_TRUE(began) << r.out;
  expectVideoOf(3.0 - *began);
}

// Free play's record panel records a WAV; the panel's Recordings, shown once the take is saved,
// opens the list, where the take is chosen and deleted after its confirmation.
TEST_F(AppRecordHeavy, FreePlayRecordsATakeThatTheRecordingsScreenDeletes) {
  // The panel's Recordings, the rows and the confirmation show only once there is a take: their
  // places as laid out.
  const std::string takes = "1179.0 22.0", row = "420.0 610.0", yes = "970.0 275.0";
  const std::string script = recordClick(0.2, "scenes/home17.json", "HomeUI/FreePlay") +
                             recordButton(0.6, "StartAudio") + "0.9 key down 5\n1.0 key up 5\n" +
                             recordButton(2.6, "Stop") +
                             fmt::format("3.0 mouse down {0}\n3.05 mouse up {0}\n", takes) +
                             fmt::format("3.5 mouse down {0}\n3.55 mouse up {0}\n", row) +
                             recordClick(3.8, "scenes/recordings.json", "RecordingsUI/Delete") +
                             fmt::format("4.1 mouse down {0}\n4.15 mouse up {0}\n", yes);
  const RecordAppRun r = run(script, "--quit-after 4.5");
  ASSERT_EQ(r.exitCode, 0) << r.out << r.errors;
  EXPECT_NE(r.out.find("screen play\n"), std::string::npos) << r.out;
  ASSERT_TRUE(recordLine(r.out, "Recording audio")) << r.out;
  EXPECT_TRUE(recordLine(r.out, "time 0:01")) << r.out;
  EXPECT_TRUE(recordLine(r.out, "saved Saved \\S+\\.wav")) << r.out;
  EXPECT_NE(r.out.find("screen recordings\n"), std::string::npos) << r.out;
  EXPECT_TRUE(filesIn(data() / "recordings", ".wav").empty()) << "deleted" << r.out;
}

} // namespace
} // namespace kalimba
