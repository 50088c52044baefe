#include "hosts/session/video_take.h"

#include <stdexcept>
#include <string>
#include <system_error>
#include <utility>

#include <unistd.h>

#include "hosts/session/headless_picture.h"
#include "hosts/session/session.h"
#include "platform/async/job_system.h"
#include "platform/audio/audio_system.h"
#include "platform/core/log.h"
#include "platform/os/permissions.h"
#include "platform/os/sharing.h"
#include "platform/scene/scene_object.h"
#include "platform/scene/world.h"
#include "recording/recording_handovers.h"
#include "recording/video_recorder.h"

namespace kalimba::host {

namespace {

// The gallery of a take: the saved file goes to the path the user gave; the share sheet is the
// session's own.
class TakeGallery final : public SharingService {
public:
  TakeGallery(World& world, SharingService& shares, std::filesystem::path file,
              std::shared_ptr<bool> saved)
      : world_(world), shares_(shares), file_(std::move(file)), saved_(std::move(saved)) {}

  Task<bool> share(ShareRequest request) override { return shares_.share(std::move(request)); }
  Task<bool> saveToGallery(GallerySaveRequest request) override {
    auto copy = world_.jobs().schedule([media = request.media, file = file_] {
      const std::error_code error = copyOver(media, file);
      if (error)
        Log::error("Could not write the video " + file.string() + ": " + error.message());
      return !error;
    });
    const bool saved = co_await copy;
    *saved_ = saved;
    co_return saved;
  }

private:
  // Puts a copy of `media` at `file` whole or not at all: through a new file of its own beside
  // it, renamed over it, so a full disk leaves the file there before as it was.
  static std::error_code copyOver(const std::filesystem::path& media,
                                  const std::filesystem::path& file) {
    std::error_code error;
    for (int n = 0; n < 100; ++n) {
      std::string suffix = ".";
      suffix += std::to_string(::getpid());
      suffix += '-';
      suffix += std::to_string(n);
      suffix += ".part";
      std::filesystem::path temp = file;
      temp += suffix;
      // Without overwrite the copy refuses a name that is taken: someone's, tried past.
      if (std::filesystem::copy_file(media, temp, std::filesystem::copy_options::none, error)) {
        std::filesystem::rename(temp, file, error);
        if (error) {
          std::error_code ignored;
          std::filesystem::remove(temp, ignored);
        }
        return error;
      }
      if (error != std::errc::file_exists) {
        std::error_code ignored;
        std::filesystem::remove(temp, ignored); // what the failed copy wrote
        return error;
      }
    }
    return error;
  }

  World& world_;
  SharingService& shares_;
  std::filesystem::path file_;
  std::shared_ptr<bool> saved_;
};

} // namespace

VideoTake::VideoTake(HeadlessSession& session, std::filesystem::path file)
    : session_(session), file_(std::move(file)), saved_(std::make_shared<bool>(false)) {
  World& world = session_.world();
  Listener* listener = AudioSystem::Of(world).listener();
  if (!listener || !listener->isActiveAndEnabled())
    throw std::runtime_error("cannot record " + file_.string() + ": the world has no listener");
  picture_ = std::make_unique<HeadlessPicture>(world);
  // The session's sharing is kept aside while the take's gallery stands in front of it.
  SharingService& shares = Sharing::Of(world);
  // The previous service moves into sessionSharing_, which keeps it alive for the gallery's
  // reference to it.
  sessionSharing_ =
      Sharing::exchange(world, std::make_unique<TakeGallery>(world, shares, file_, saved_));
  recorder_ = &listener->object().addComponent<VideoRecorder>();
  recorder_->audioListener = Handle<Listener>(listener);
  recorder_->MOutputDir.m_root = DataPath::Root::Absolute;
  // A bare name such as lesson.mp4 has an empty parent path; made absolute first, it gives the
  // current directory.
  const std::filesystem::path folder = std::filesystem::absolute(file_).parent_path();
  recorder_->MOutputDir.m_leaf = folder.string();
}

VideoTake::~VideoTake() {
  // A take still running is finished while its gallery is installed, or the video would go to the
  // session's sharing instead of the file.
  if (recorder_ && recorder_->isRecording())
    (void)stop();
  (void)Sharing::exchange(session_.world(), std::move(sessionSharing_));
  picture_.reset();
}

void VideoTake::start() {
  World& world = session_.world();
  Permissions::Of(world).refuseStorage(false);
  recorder_->isRecording(true);
  while (recorder_->starting())
    world.step();
  // The wait ends on success and on failure alike, so isRecording tells which it was.
  if (!recorder_->isRecording())
    throw std::runtime_error("the video recording of " + file_.string() + " did not start");
  startTime_ = world.time().time;
}

bool VideoTake::stop() {
  World& world = session_.world();
  recorder_->isRecording(false);
  // The take is over: while its file is finished and saved game time stands still, so the
  // world plays nothing more however many frames the encoder takes.
  const float scale = world.time().timeScale;
  world.setTimeScale(0);
  (void)RecordingHandovers::waitAll(world);
  world.setTimeScale(scale);
  return *saved_;
}

} // namespace kalimba::host
