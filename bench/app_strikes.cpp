// Writes a kalimba-app input script of mouse strikes on the 17-tine model, aimed with the model's
// own camera at a window of the given size: "app_strikes WIDTH HEIGHT COUNT [GAP]" prints a resize
// to that size at 0 s, then COUNT strikes from 1 s on, GAP seconds apart (0.113 s: not a whole
// number of frames), each held 50 ms, going round the tines.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "hosts/session/session.h"
#include "instrument/note_controller.h"
#include "platform/input/screen.h"
#include "platform/scene/world.h"

int main(int argc, char** argv) {
  using namespace kalimba;
  if (argc < 4) {
    std::fprintf(stderr, "usage: app_strikes WIDTH HEIGHT COUNT [GAP]\n");
    return 2;
  }
  const int width = std::atoi(argv[1]), height = std::atoi(argv[2]), count = std::atoi(argv[3]);
  const double gap = argc > 4 ? std::atof(argv[4]) : 0.113;
  if (width < 1 || height < 1 || count < 1 || !(gap > 0.05)) {
    std::fprintf(stderr, "app_strikes: needs a size, a count and a gap over 0.05 s\n");
    return 2;
  }
  host::HeadlessSession session;
  session.world().state<Screen>() = Screen{width, height};
  NoteController& model = session.loadModel(17);
  std::printf("0 resize %d %d\n", width, height);
  for (int i = 0; i < count; ++i) {
    const auto at = host::Session::pointOnTine(model, i % 17, 0.7f);
    if (!at) {
      std::fprintf(stderr, "app_strikes: tine %d is off the screen\n", i % 17 + 1);
      return 1;
    }
    const double t = 1.0 + gap * i;
    std::printf("%.3f mouse down %.1f %.1f\n%.3f mouse up %.1f %.1f\n", t, at->x, at->y, t + 0.05,
                at->x, at->y);
  }
  return 0;
}
