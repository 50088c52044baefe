// A 60 s lesson rendered headless to a 1280x720 MP4 through the video recorder, against the sum
// of its two big parts done bare on the same machine: a GL loop drawing and reading back as many
// frames of that size, and an encode of as many frames (pictures of the lesson) at the same
// settings. The recording should stay within 1.3x of the sum. Run it under `taskset -c 0,1`;
// each benchmark runs once and reports seconds and the real-time factor.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "bench/bare_gl_frame.h"
#include "hosts/session/headless_picture.h"
#include "hosts/session/session.h"
#include "hosts/session/video_take.h"
#include "platform/input/screen.h"
#include "platform/render/gl/frame_target.h"
#include "platform/render/gl/gl.h"
#include "platform/render/gl/render_context.h"
#include "platform/render/gl/shader_program.h"
#include "platform/render/image/image.h"
#include "platform/scene/world.h"
#include "platform/video/mp4_encoder.h"

namespace kalimba {
namespace {

using host::HeadlessPicture;
using host::HeadlessSession;
using host::VideoTake;

constexpr double kSeconds = 60;
constexpr int kFrames = 1800; // 60 s at 30 frames a second
const std::filesystem::path kTake = std::filesystem::temp_directory_path() / "kalimba_bench.mp4";

double secondsSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void LessonToMp4(benchmark::State& state) {
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    HeadlessSession session({.step = 1.0 / 60});
    session.world().state<Screen>() = Screen{1280, 720};
    const host::LessonScene lesson = session.loadLesson();
    {
      VideoTake take(session, kTake);
      take.start();
      lesson.playSong(3, true, false);
      session.runUntil(take.startTime() + kSeconds);
      if (!take.stop())
        state.SkipWithError("the take was not saved");
    }
    const double took = secondsSince(start);
    state.SetIterationTime(took);
    state.counters["realtime_factor"] = kSeconds / took;
  }
}
BENCHMARK(LessonToMp4)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

// As many frames as the take, each a clear, one draw of a static buffer of small triangles over
// the middle of the picture (about the instrument's triangles and cover) and a read-back.
void BareGlLoop(benchmark::State& state) {
  HeadlessSession session;
  session.world().state<Screen>() = Screen{1280, 720};
  HeadlessPicture picture(session.world());
  picture.context().makeCurrent();
  bench::BareGlFrame frame(8000);
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < kFrames; ++i)
      frame.draw();
    state.SetIterationTime(secondsSince(start));
  }
}
BENCHMARK(BareGlLoop)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

// Pictures of the take (60 of them, decoded by ffmpeg, over and over) encoded at its settings,
// with as much sound.
void BareEncode(benchmark::State& state) {
  const std::size_t bytes = std::size_t{1280} * 720 * 4;
  std::vector<std::vector<std::uint8_t>> pictures;
  const std::string command =
      "ffmpeg -v error -i '" + kTake.string() + "' -frames:v 60 -f rawvideo -pix_fmt rgba pipe:";
  if (FILE* pipe = popen(command.c_str(), "r")) {
    std::vector<std::uint8_t> picture(bytes);
    while (std::fread(picture.data(), 1, bytes, pipe) == bytes)
      pictures.push_back(picture);
    pclose(pipe);
  }
  if (pictures.empty()) {
    state.SkipWithError("run LessonToMp4 first: no take to take pictures from");
    return;
  }
  const std::vector<std::int16_t> sound(1600 * 2, 0);
  const std::filesystem::path out = std::filesystem::temp_directory_path() / "kalimba_bare.mp4";
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    Mp4Settings settings;
    settings.path = out.string();
    Mp4Encoder encoder(settings);
    for (int frame = 0; frame < kFrames; ++frame) {
      encoder.addFrame(frame, pictures[static_cast<std::size_t>(frame) % pictures.size()].data(),
                       1280 * 4);
      encoder.addAudio(sound);
    }
    (void)encoder.finishBlocking();
    state.SetIterationTime(secondsSince(start));
  }
  std::filesystem::remove(out);
}
BENCHMARK(BareEncode)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

// The encoder's intake per recorded frame: the picture's rows copied out of the mapped pixel
// buffer (bottom-up) into a buffer for the encoding thread, while the main thread goes on.
void PictureHandOver(benchmark::State& state) {
  const std::size_t row = 1280 * 4;
  std::vector<std::uint8_t> mapped(row * 720, 7), queued(row * 720);
  for (auto _ : state) {
    const std::uint8_t* top = mapped.data() + row * 719;
    for (std::size_t y = 0; y < 720; ++y)
      std::memcpy(queued.data() + y * row, top - static_cast<std::ptrdiff_t>(y * row), row);
    benchmark::DoNotOptimize(queued.data());
  }
}
BENCHMARK(PictureHandOver)->Unit(benchmark::kMicrosecond);

} // namespace
} // namespace kalimba
