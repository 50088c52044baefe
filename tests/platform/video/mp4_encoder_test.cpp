// The MP4 encoder's own rules: slots that got no picture, settings it refuses, and output paths
// that are plain files whatever they look like. Checked with Debian's ffprobe.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/video/mp4_encoder.h"
#include "tests/support/temp_folder.h"

namespace kalimba {
namespace {

// Asks ffprobe for values of the video stream and returns them as plain text. Counting frames
// makes it decode the file, so the number comes from the pictures really there. If the command
// cannot be started the result is empty, and the comparison in the test fails.
std::string probe(const std::filesystem::path& file, const std::string& entries) {
  const std::string command = "ffprobe -v error -count_frames -select_streams v -show_entries " +
                              entries + " -of csv=p=0 '" + file.string() + "'";
  std::string out;
  FILE* pipe = popen(command.c_str(), "r");
  char buffer[256];
  for (std::size_t n; pipe && (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;)
    out.append(buffer, n);
  if (pipe)
    pclose(pipe);
  // The CSV output ends in a newline and may carry a comma after the last value; both go, so that
  // a single number compares as it is.
  while (!out.empty() && (out.back() == '\n' || out.back() == ','))
    out.pop_back();
  return out;
}

// Bytes of the picture track, whatever the sound track holds.
long videoBytes(const std::filesystem::path& file) {
  const std::string command = "ffprobe -v error -select_streams v -show_entries packet=size "
                              "-of csv=p=0 '" +
                              file.string() + "'";
  long total = 0;
  FILE* pipe = popen(command.c_str(), "r");
  for (long size; pipe && std::fscanf(pipe, "%ld", &size) == 1;)
    total += size;
  if (pipe)
    pclose(pipe);
  return total;
}

// Both sizes are even, as the encoder requires; tests change single settings from here.
Mp4Settings small(std::string path) {
  Mp4Settings s;
  s.path = std::move(path);
  s.width = 64;
  s.height = 36;
  return s;
}

TEST(Mp4Encoder, ASlotWithoutAPictureRepeatsTheOneBeforeAndALateOneIsDropped) {
  testing::TempFolder folder;
  const std::filesystem::path file = folder / "slots.mp4";
  {
    Mp4Encoder encoder(small(file.string()));
    std::vector<std::uint8_t> rgba(64 * 36 * 4, 200);
    encoder.addFrame(0, rgba.data(), 64 * 4);
    // Slots 0 to 4 make five pictures: the two accepted ones and three repeats. The two dropped
    // calls must not raise the count.
    encoder.addFrame(4, rgba.data(), 64 * 4); // 1 to 3 repeat slot 0
    encoder.addFrame(4, rgba.data(), 64 * 4); // taken: dropped
    encoder.addFrame(2, rgba.data(), 64 * 4); // past: dropped
    // One second of stereo: 96000 values, which the encoder counts as 48000 samples, one for each
    // left and right pair.
    const std::vector<std::int16_t> second(48000 * 2, 0);
    encoder.addAudio(second);
    EXPECT_EQ(encoder.framesAdded(), 5);
    EXPECT_EQ(encoder.samplesAdded(), 48000);
    EXPECT_EQ(encoder.finishBlocking(), file.string());
    EXPECT_EQ(encoder.finishBlocking(), file.string()) << "a second finish returns at once";
  }
  EXPECT_EQ(probe(file, "stream=nb_read_frames"), "5");
}

// Constant quality with the bit rate as a ceiling: a mostly still picture costs what it needs,
// whatever the ceiling, and pictures of noise, which would cost many times the ceiling at that
// quality, are held to it (the ceiling over their length plus the one second of buffer).
TEST(Mp4Encoder, AStillPictureCostsWhatItNeedsAndNoiseIsHeldToTheCeiling) {
  testing::TempFolder folder;
  constexpr int kWidth = 320, kHeight = 180, kFrames = 90; // 3 s
  std::vector<std::uint8_t> rgba(std::size_t{kWidth} * kHeight * 4, 255);
  auto encode = [&](const std::filesystem::path& file, std::int64_t bitRate, auto paint) {
    Mp4Settings s = small(file.string());
    s.width = kWidth;
    s.height = kHeight;
    s.bitRate = bitRate;
    Mp4Encoder encoder(s);
    for (int frame = 0; frame < kFrames; ++frame) {
      paint(frame);
      encoder.addFrame(frame, rgba.data(), kWidth * 4);
    }
    (void)encoder.finishBlocking();
    return videoBytes(file);
  };
  // A still picture (a gradient with a few edges) with a small block moving over it, as a lesson
  // is a still instrument with a few markers moving.
  auto paintStill = [&] {
    for (int y = 0; y < kHeight; ++y)
      for (int x = 0; x < kWidth; ++x)
        for (int c = 0; c < 3; ++c)
          rgba[(static_cast<std::size_t>(y) * kWidth + x) * 4 + c] =
              static_cast<std::uint8_t>(((x / 40 + y / 30) % 2) * 120 + x / 3 + c * 20);
  };
  auto still = [&](const char* name, std::int64_t bitRate) {
    return encode(folder / name, bitRate, [&](int frame) {
      paintStill();
      for (int y = 80; y < 96; ++y)
        for (int x = 2 * frame; x < 2 * frame + 16; ++x)
          rgba[(static_cast<std::size_t>(y) * kWidth + x) * 4] = 250;
    });
  };
  // Well under either ceiling, the picture costs the same under both: what it needs.
  const long low = still("low.mp4", 1000000), high = still("high.mp4", 8000000);
  EXPECT_GT(low, 0);
  EXPECT_EQ(low, high) << "a higher ceiling was spent on the same pictures";
  EXPECT_LT(low, 3 * 1000000 / 8 / 10);

  std::uint32_t seed = 12345;
  constexpr std::int64_t kCeiling = 400000;
  const long noise = encode(folder / "noise.mp4", kCeiling, [&](int) {
    for (std::uint8_t& v : rgba)
      v = static_cast<std::uint8_t>((seed = seed * 1664525u + 1013904223u) >> 24);
  });
  EXPECT_LE(noise, (3 + 1) * kCeiling / 8) << "noise went past the ceiling";
}

TEST(Mp4Encoder, RefusesOddSizesAndFilesItCannotOpenWithALineNamingTheFile) {
  testing::TempFolder folder;
  struct Case {
    Mp4Settings settings;
    const char* says;
  };
  Mp4Settings odd = small((folder / "odd.mp4").string());
  odd.width = 63;
  const Case cases[] = {
      {odd, "even width and height"},
      {small((folder / "no/such/folder/x.mp4").string()), "cannot open the file"},
  };
  // The constructor itself must throw, so the line after it is reached only when a bad setting was
  // accepted. The message has to hold both the path and the reason.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.says);
    try {
      Mp4Encoder encoder(c.settings);
      ADD_FAILURE() << "opened";
    } catch (const std::runtime_error& e) {
      const std::string line = e.what();
      EXPECT_NE(line.find(c.settings.path), std::string::npos) << line;
      EXPECT_NE(line.find(c.says), std::string::npos) << line;
    }
  }
}

// The file is made new: a file at the name (and at the first numbered one) stays as it is, and
// the encoder takes the first free name beside it.
TEST(Mp4Encoder, AFileAtTheNameIsNeverOpenedTheNextFreeNameIsTaken) {
  testing::TempFolder folder;
  for (const char* name : {"take.mp4", "take_1.mp4"})
    std::ofstream(folder / name) << name;
  {
    Mp4Encoder encoder(small((folder / "take.mp4").string()));
    EXPECT_EQ(encoder.settings().path, (folder / "take_2.mp4").string());
    std::vector<std::uint8_t> rgba(64 * 36 * 4, 90);
    encoder.addFrame(0, rgba.data(), 64 * 4);
    EXPECT_EQ(encoder.finishBlocking(), (folder / "take_2.mp4").string());
  }
  for (const char* name : {"take.mp4", "take_1.mp4"}) {
    std::ifstream in(folder / name);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), name);
  }
  EXPECT_EQ(probe(folder / "take_2.mp4", "stream=codec_name"), "h264");
  // Refused settings leave no file behind.
  Mp4Settings odd = small((folder / "odd.mp4").string());
  odd.width = 63;
  EXPECT_THROW(Mp4Encoder{odd}, std::runtime_error);
  EXPECT_FALSE(std::filesystem::exists(folder / "odd.mp4"));
}

// A relative name that reads like a network address is a file in the current folder.
TEST(Mp4Encoder, AnOutputPathIsAPlainFileWhateverItLooksLike) {
  testing::TempFolder folder;
  const std::filesystem::path before = std::filesystem::current_path();
  // The name is relative, so the current folder decides where the file lands. That folder belongs
  // to the whole process and is put back before the check, which uses the full path.
  std::filesystem::current_path(folder.path());
  {
    Mp4Encoder encoder(small("tcp:127.0.0.1:9.mp4"));
    std::vector<std::uint8_t> rgba(64 * 36 * 4, 90);
    encoder.addFrame(0, rgba.data(), 64 * 4);
    (void)encoder.finishBlocking();
  }
  std::filesystem::current_path(before);
  EXPECT_TRUE(std::filesystem::is_regular_file(folder / "tcp:127.0.0.1:9.mp4"));
}

} // namespace
} // namespace kalimba
