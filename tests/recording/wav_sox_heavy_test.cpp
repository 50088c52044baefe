/*
 * Records one second of the mix to a WAV file and has soxi, a separate command-line program, read
 * it back. run() starts that program and returns what it prints, which the test compares with what
 * the source produced. soxi has to be installed for the test to pass.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>

#include "recording/mix_recorder.h"
#include "tests/recording/recording_fixture.h"

namespace kalimba::testing {
namespace {

// Returns the output without trailing newlines and spaces, or an empty string if the pipe cannot
// be opened. A missing program prints nothing to standard output, so the comparisons then fail.
std::string run(const std::string& command) {
  std::string out;
  std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
  if (!pipe)
    return out;
  char buffer[256];
  while (std::fgets(buffer, sizeof buffer, pipe.get()))
    out += buffer;
  while (!out.empty() && (out.back() == '\n' || out.back() == ' '))
    out.pop_back();
  return out;
}

class WavReadBack : public RecordingFixture {};

// An independent reader agrees with the header: rate, channels, sample size and length.
TEST_F(WavReadBack, SoxReadsTheRateChannelsAndLengthOfAMixRecordedThroughTheHostHelper) {
  // Jobs no longer finish inside the call that starts them, so the file is complete only some time
  // after stop(); hence the long polling loop below.
  world().jobs().setInline(false);
  std::filesystem::path path = root_ / "out" / "mix.wav";
  step();
  std::uint64_t from = source_->frame;
  MixRecorder wav(world(), path);
  step(64); // one second
  // The source moves on 48000 / 64 = 750 frames a step, so 64 steps make 48000.
  std::uint64_t frames = source_->frame - from;
  wav.stop();
  for (int i = 0; i < 1000000 && !wav.finished(); ++i)
    step();
  ASSERT_TRUE(wav.written());
  EXPECT_EQ(frames, 48000u);
  EXPECT_EQ(run("soxi -r '" + path.string() + "'"), "48000");
  EXPECT_EQ(run("soxi -c '" + path.string() + "'"), "2");
  EXPECT_EQ(run("soxi -b '" + path.string() + "'"), "16");
  EXPECT_EQ(run("soxi -s '" + path.string() + "'"), std::to_string(frames));
  EXPECT_EQ(run("soxi -e '" + path.string() + "'"), "Signed Integer PCM");
  stepUntilShared(1);
  EXPECT_EQ(sharing().requests()[0].media, path.string());
}

} // namespace
} // namespace kalimba::testing
