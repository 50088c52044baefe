// The raw pictures of a lesson (the shipped lesson scene playing a song with preview, 1280 x 720,
// 30 a second), for bench/mp4_size.sh: written to stdout as RGBA rows top-down, or encoded by our
// MP4 encoder at a recording's settings. The same run gives the same pictures every time.
//
//   lesson_frames SECONDS            raw pictures to stdout
//   lesson_frames SECONDS FILE.mp4   the same pictures through Mp4Encoder into FILE.mp4
#include <cstdio>
#include <exception>
#include <iostream>
#include <string>

#include "hosts/session/headless_picture.h"
#include "hosts/session/session.h"
#include "platform/input/screen.h"
#include "platform/scene/world.h"
#include "platform/video/mp4_encoder.h"

int main(int argc, char** argv) {
  using namespace kalimba;
  if (argc < 2 || argc > 3) {
    std::cerr << "usage: lesson_frames SECONDS [FILE.mp4]\n";
    return 2;
  }
  try {
    const int frames = std::stoi(argv[1]) * 30;
    host::HeadlessSession session({.step = 1.0 / 30});
    session.world().state<Screen>() = Screen{1280, 720};
    const host::LessonScene lesson = session.loadLesson();
    host::HeadlessPicture picture(session.world());
    lesson.playSong(3, true, false);
    std::unique_ptr<Mp4Encoder> encoder;
    if (argc == 3) {
      Mp4Settings settings;
      settings.path = argv[2];
      encoder = std::make_unique<Mp4Encoder>(settings);
    }
    for (int frame = 0; frame < frames; ++frame) {
      picture.stepAndRead();
      const Image& image = picture.picture();
      if (encoder)
        encoder->addFrame(frame, image.rgba.data(), image.width * 4);
      else if (std::fwrite(image.rgba.data(), 1, image.byteSize(), stdout) != image.byteSize())
        return 1;
    }
    if (encoder)
      std::cout << "wrote " << encoder->finishBlocking() << "\n";
    return 0;
  } catch (const std::exception& e) {
    std::cerr << "lesson_frames: " << e.what() << "\n";
    return 1;
  }
}
