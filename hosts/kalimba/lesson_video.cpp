#include <memory>
#include <stdexcept>
#include <string>
#include <utility>

#include "hosts/kalimba/lesson_run.h"
#include "hosts/kalimba/output_file.h"
#include "hosts/session/session.h"
#include "hosts/session/video_take.h"

namespace kalimba::host {

namespace {

struct LessonVideoTake {
  std::unique_ptr<VideoTake> take;
};

} // namespace

void recordLessonVideo(LessonOptions& o, const std::string& file, bool& saved) {
  // Said before the lesson runs and a context is made for a file that cannot be kept.
  if (const std::string problem = outputProblem(file); !problem.empty())
    throw std::runtime_error("cannot write MP4 '" + file + "': " + problem);
  o.step = 1.0 / 60;
  auto state = std::make_shared<LessonVideoTake>();
  o.beforePlay = [state, file](HeadlessSession& session) {
    state->take = std::make_unique<VideoTake>(session, file);
    state->take->start();
  };
  // A failed lesson ends its take while the world is still there.
  o.onFailure = [state, before = std::move(o.onFailure)](HeadlessSession& session) {
    state->take.reset();
    if (before)
      before(session);
  };
  o.beforeEnd = [state, &saved, before = std::move(o.beforeEnd)](HeadlessSession& session) {
    // A WAV recorded beside the video rings out as it ends.
    const bool wavRingsOut = session.recording();
    if (before)
      before(session);
    if (state->take && !wavRingsOut)
      session.ringOutToQuiet();
    if (state->take) {
      saved = state->take->stop();
      state->take.reset();
    }
  };
}

} // namespace kalimba::host
