// A take rendered to an MP4 through the video recorder, checked from outside with Debian's
// ffprobe and ffmpeg: the streams' settings, the key frames, the length, and that the picture
// shows each note within a frame of its sound.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "hosts/session/session.h"
#include "hosts/session/video_take.h"
#include "instrument/note_controller.h"
#include "platform/scene/world.h"
#include "tests/support/temp_folder.h"

namespace kalimba {
namespace {

using host::HeadlessSession;
using host::VideoTake;

std::string output(const std::string& command) {
  std::string out;
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe)
    return out;
  char buffer[4096];
  for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;)
    out.append(buffer, n);
  pclose(pipe);
  return out;
}

// "key=value" lines of ffprobe, per stream in file order.
std::vector<std::map<std::string, std::string>> streams(const std::filesystem::path& file) {
  std::istringstream lines(output("ffprobe -v error -show_entries stream=codec_name,width,height,"
                                  "r_frame_rate,sample_rate,channels,duration -of "
                                  "default=noprint_wrappers=0 '" +
                                  file.string() + "'"));
  std::vector<std::map<std::string, std::string>> out;
  for (std::string line; std::getline(lines, line);) {
    if (line == "[STREAM]")
      out.emplace_back();
    else if (const auto eq = line.find('='); eq != std::string::npos && !out.empty())
      out.back()[line.substr(0, eq)] = line.substr(eq + 1);
  }
  return out;
}

struct NoteAt {
  double time; // game time since the recording began, when the note was played
  int tine;
};

class VideoTakeHeavy : public ::testing::Test {
protected:
  static constexpr int kWidth = 1280, kHeight = 720;
  testing::TempFolder folder_;
};

TEST_F(VideoTakeHeavy, TheMp4HasItsSettingsAndShowsEveryNoteWithinAFrameOfItsSound) {
  const std::filesystem::path file = folder_ / "take.mp4";
  HeadlessSession session({.step = 1.0 / 60});
  World& world = session.world();
  NoteController& model = session.loadModel(17);
  world.step();
  // A line down each tine's free end, at rest: where a struck tine shows it moved.
  std::vector<std::vector<Vector2>> lines(17);
  for (int tine = 0; tine < 17; ++tine)
    for (float along = 0.5f; along < 0.97f; along += 0.02f)
      lines[tine].push_back(*HeadlessSession::pointOnTine(model, tine, along));

  VideoTake take(session, file);
  take.start();
  const double start = take.startTime();
  std::vector<NoteAt> notes;
  const ListenerId heard = NoteController::OnNotePlayed(world)->add([&](int tine) {
    notes.push_back({world.time().time - start, tine});
  });
  // Distinct tines, far enough apart to be told from each other's ring, on odd and even frames.
  const int tines[] = {8, 2, 14, 5, 11, 0, 16, 7};
  for (int i = 0; i < 8; ++i)
    session.tap(session.frameAt(start + 0.5 + 0.8 * i + (i % 2) / 60.0), model, tines[i]);
  session.runUntil(start + 7.2);
  const double length = world.time().time - start;
  ASSERT_TRUE(take.stop());
  NoteController::OnNotePlayed(world)->remove(heard);
  ASSERT_EQ(notes.size(), 8u);

  const auto probed = streams(file);
  ASSERT_EQ(probed.size(), 2u);
  const auto& video = probed[0];
  const auto& sound = probed[1];
  EXPECT_EQ(video.at("codec_name"), "h264");
  EXPECT_EQ(video.at("r_frame_rate"), "30/1");
  EXPECT_EQ(video.at("height"), "720");
  EXPECT_EQ(video.at("width"), "1280"); // 1280 / 720 x 720
  EXPECT_EQ(sound.at("codec_name"), "aac");
  EXPECT_EQ(sound.at("sample_rate"), "48000");
  EXPECT_EQ(sound.at("channels"), "2");
  EXPECT_NEAR(std::stod(video.at("duration")), length, 1.0 / 30);
  EXPECT_NEAR(std::stod(sound.at("duration")), length, 1.0 / 30);

  std::istringstream keys(output("ffprobe -v error -select_streams v -show_entries "
                                 "frame=key_frame -of csv=p=0 '" +
                                 file.string() + "'"));
  std::vector<int> keyFrames;
  int index = 0;
  for (std::string line; std::getline(keys, line);) {
    if (line.empty() || (line[0] != '0' && line[0] != '1'))
      continue; // side data
    if (line[0] == '1')
      keyFrames.push_back(index);
    ++index;
  }
  ASSERT_GE(keyFrames.size(), 3u);
  for (std::size_t i = 0; i < keyFrames.size(); ++i)
    EXPECT_EQ(keyFrames[i], static_cast<int>(i) * 90);

  const std::string pictures =
      output("ffmpeg -v error -i '" + file.string() + "' -f rawvideo -pix_fmt rgb24 pipe:");
  const std::size_t frameBytes = std::size_t{kWidth} * kHeight * 3;
  const std::size_t frames = pictures.size() / frameBytes;
  ASSERT_GE(frames, 200u);
  const std::string pcm =
      output("ffmpeg -v error -i '" + file.string() + "' -f s16le -ac 2 -ar 48000 pipe:");
  std::vector<int> left(pcm.size() / 4);
  for (std::size_t i = 0; i < left.size(); ++i)
    left[i] = static_cast<std::int16_t>(static_cast<std::uint8_t>(pcm[i * 4]) |
                                        static_cast<std::uint8_t>(pcm[i * 4 + 1]) << 8);

  // A tine has moved once many pixels of a strip along it (narrower than the gap between two
  // tines) differ from the first picture by more than the encoding's noise: at constant quality
  // under 10 pixels of a strip stray past 24, and a struck tine moves well over 100.
  auto moved = [&](std::size_t frame, int tine) {
    int changed = 0;
    for (const Vector2 p : lines[tine])
      for (int dx = -14; dx <= 14; ++dx) {
        const auto at = (static_cast<std::size_t>(kHeight - 1 - static_cast<int>(p.y)) * kWidth +
                         static_cast<std::size_t>(static_cast<int>(p.x) + dx)) *
                        3;
        int diff = 0;
        for (std::size_t c = 0; c < 3; ++c)
          diff += std::abs(
              static_cast<int>(static_cast<std::uint8_t>(pictures[frame * frameBytes + at + c])) -
              static_cast<int>(static_cast<std::uint8_t>(pictures[at + c])));
        changed += diff > 24 ? 1 : 0;
      }
    return changed >= 50;
  };
  for (const NoteAt& note : notes) {
    SCOPED_TRACE("tine " + std::to_string(note.tine) + " at " + std::to_string(note.time));
    // The sound's onset: the first sample well above the ring of the notes before it.
    const auto from = static_cast<std::size_t>(std::max(0.0, note.time - 0.1) * 48000);
    double onset = -1;
    for (std::size_t i = from + 480; i < std::min(left.size(), from + 14400); ++i) {
      int before = 0;
      for (std::size_t j = i - 480; j < i - 48; ++j)
        before = std::max(before, std::abs(left[j]));
      if (std::abs(left[i]) > 2 * before + 300) {
        onset = static_cast<double>(i) / 48000;
        break;
      }
    }
    ASSERT_GE(onset, 0) << "no onset found";
    double shown = -1;
    for (auto k = static_cast<std::size_t>(std::max(0.0, note.time - 0.1) * 30); k < frames; ++k)
      if (moved(k, note.tine)) {
        shown = static_cast<double>(k) / 30;
        break;
      }
    ASSERT_GE(shown, 0) << "the tine never moves in the picture";
    // The tine starts to move a frame after its note: a note on a frame that makes a picture
    // shows in the next picture but one, just under 1/30 s after its onset.
    EXPECT_GE(shown - onset, 0.0) << "onset " << onset << ", shown " << shown;
    EXPECT_LT(shown - onset, 1.0 / 30) << "onset " << onset << ", shown " << shown;
  }
}

} // namespace
} // namespace kalimba
