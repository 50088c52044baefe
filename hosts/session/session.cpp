#include "hosts/session/session.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <iostream>
#include <stdexcept>

#include "instrument/note_behaviour.h"
#include "instrument/note_controller.h"
#include "platform/audio/audio_system.h"
#include "platform/audio/offline_device.h"
#include "platform/core/clock.h"
#include "platform/data/app_folders.h"
#include "platform/data/scene_file.h"
#include "platform/input/input.h"
#include "platform/input/scripted_input.h"
#include "platform/os/sharing.h"
#include "platform/render/camera.h"
#include "platform/scene/world.h"
#include "platform/state_machine/state_machine_runner.h"
#include "recording/data_path.h"
#include "tabs/tabs_controller.h"
#include "recording/recording_types.h"
#include "tabs/tabs_types.h"

namespace kalimba::host {

namespace {

constexpr const char* kLessonScene = "scenes/lesson.json";
constexpr int kTapFrames = 3;   // a tap lifts this many frames after it lands
constexpr int kSwipeFrames = 4; // a stroke well inside the swipe time
// The writer runs on a worker; frames are stepped while it works. Far more than any file needs.
constexpr int kWriterFrames = 1000000;

SettingsStore makeSettings(const std::optional<std::filesystem::path>& file) {
  if (file)
    return SettingsStore(*file);
  return SettingsStore();
}

std::unique_ptr<World> makeWorld(SessionDrivers& drivers) {
  // Every library a shipped scene may name.
  registerTabsTypes();
  registerRecordingTypes();
  WorldOptions options;
  options.clock = std::move(drivers.clock);
  options.workerThreads = drivers.workerThreads;
  auto world = std::make_unique<World>(std::move(options));
  world->state<Screen>() = drivers.screen;
  AudioSystem& audio = AudioSystem::Of(*world);
  if (drivers.audio)
    audio.setDevice(std::move(drivers.audio));
  if (drivers.input)
    world->state<Input>().setSource(*world, std::move(drivers.input));
  return world;
}

} // namespace

// The host's sharing, counted, so the end of a recording can wait for its share to be done.
class Session::CountingSharing final : public SharingService {
public:
  explicit CountingSharing(World& world) : world_(world) {}

  void shareTo(std::ostream& out) { out_ = &out; }
  int shared() const { return shared_; }

  Task<bool> share(ShareRequest request) override {
    HostSharing host(world_, std::nullopt, out_);
    Task<bool> task = host.share(std::move(request));
    const bool done = co_await task;
    ++shared_;
    co_return done;
  }
  Task<bool> saveToGallery(GallerySaveRequest request) override {
    HostSharing host(world_, std::nullopt, out_);
    Task<bool> task = host.saveToGallery(std::move(request));
    co_return co_await task;
  }

private:
  World& world_;
  std::ostream* out_ = &std::cout;
  int shared_ = 0;
};

Session::Session(SessionDrivers drivers)
    : world_(makeWorld(drivers)), settings_(makeSettings(drivers.settingsFile)) {
  auto sharing = std::make_unique<CountingSharing>(*world_);
  sharing_ = sharing.get();
  Sharing::install(*world_, std::move(sharing));
  TabsController::UseSettings(*world_, settings_);
}

Session::~Session() {
  // The recorder's hand-over is a routine of the world: it goes with it.
  mix_.reset();
  world_.reset();
}

Assets& Session::assets() {
  if (!assets_) {
    const std::filesystem::path& folder = AppFolders::current().content();
    // Said once here, not as a missing scene file.
    std::error_code ec;
    if (!std::filesystem::is_directory(folder, ec))
      throw std::runtime_error("the content folder '" + folder.string() + "' " +
                               (std::filesystem::exists(folder, ec) ? "is not a folder"
                                                                    : "does not exist"));
    assets_.emplace(folder);
  }
  return *assets_;
}

void Session::shareTo(std::ostream& out) {
  sharing_->shareTo(out);
}

int Session::sharedFiles() const {
  return sharing_->shared();
}

NoteController& Session::loadModel(int tines,
                                   const std::function<void(NoteController&)>& beforeActivation) {
  const std::string path = "scenes/kalimba" + std::to_string(tines) + ".json";
  NoteController* model = nullptr;
  world_->loadScene(path, [&](Scene&) {
    for (SceneObject* root : SceneFile::read(*world_, assets(), path))
      if (auto* c = root->getComponent<NoteController>())
        model = c;
    if (!model)
      throw std::runtime_error(path + ": no NoteController in the model");
    if (beforeActivation)
      beforeActivation(*model);
  });
  if (!model->m_Camera)
    throw std::runtime_error(path + ": the NoteController has no camera");
  return *model;
}

LessonScene Session::loadLesson() {
  TabsController* player = nullptr;
  StateMachineRunner* flow = nullptr;
  world_->loadScene(kLessonScene, [&](Scene&) {
    for (SceneObject* root : SceneFile::read(*world_, assets(), kLessonScene)) {
      if (auto* p = root->getComponent<TabsController>())
        player = p;
      if (auto* r = root->getComponent<StateMachineRunner>())
        flow = r;
    }
  });
  const std::string scene = kLessonScene;
  if (!player)
    throw std::runtime_error(scene + ": no TabsController in the lesson");
  if (!flow || !flow->machine())
    throw std::runtime_error(scene + ": no screen flow (StateMachineRunner)");
  if (player->tabs.empty())
    throw std::runtime_error(scene + ": the player has no songs");
  return {*player, *flow};
}

std::optional<Vector2> Session::pointOnTine(const NoteController& model, int tine, float along) {
  const Camera* camera = model.m_Camera.get();
  const auto tines = model.Behaviours();
  // Not GetBehaviour: it wraps the index round the model.
  const NoteBehaviour* behaviour =
      tine >= 0 && static_cast<std::size_t>(tine) < tines.size() ? tines[tine].get() : nullptr;
  if (!camera || !behaviour)
    return std::nullopt;
  const Bounds b = behaviour->measureBounds();
  const Vector3 p =
      camera->WorldToScreenPoint({b.center.x, b.max().y - along * b.size().y, b.center.z});
  return Vector2{p.x, p.y};
}

void Session::runUntil(double time, const FrameHooks& hooks) {
  while (world_->time().time < time - 1e-9) {
    if (hooks.before)
      hooks.before();
    world_->step();
    if (hooks.after)
      hooks.after();
  }
}

void Session::ringOut(double seconds, const FrameHooks& hooks) {
  runUntil(world_->time().time + seconds, hooks);
}

void Session::recordMix(const std::filesystem::path& file) {
  if (mix_)
    throw std::logic_error("a recording is already running");
  mix_.emplace(*world_, file);
}

void Session::recordMixInto(const DataPath& folder) {
  if (mix_)
    throw std::logic_error("a recording is already running");
  mix_.emplace(*world_, folder);
}

RecordedMix Session::endRecording() {
  if (!mix_)
    throw std::logic_error("no recording is running");
  mix_->stop();
  const int sharedBefore = sharedFiles();
  // The hand-over waits for the audio thread's block boundary, then a worker writes the file;
  // the share request follows in a later main-thread drain.
  for (int frames = 0; !(mix_->finished() && (!mix_->written() || sharedFiles() > sharedBefore));
       ++frames) {
    if (frames == kWriterFrames)
      throw std::runtime_error("the recording " + mix_->path() + " was not written within " +
                               std::to_string(kWriterFrames) + " frames");
    world_->step();
  }
  RecordedMix result{mix_->path(), mix_->written()};
  mix_.reset();
  return result;
}

struct HeadlessSession::Parts {
  SessionDrivers drivers;
  FixedStepClock* clock;
  ScriptedInput* input;
  OfflineDevice* audio;

  explicit Parts(const Options& o) {
    auto fixed = std::make_unique<FixedStepClock>(o.step);
    auto scripted = std::make_unique<ScriptedInput>();
    auto offline = std::make_unique<OfflineDevice>();
    clock = fixed.get();
    input = scripted.get();
    audio = offline.get();
    drivers.clock = std::move(fixed);
    drivers.input = std::move(scripted);
    drivers.audio = std::move(offline);
    drivers.workerThreads = o.workerThreads;
  }
};

HeadlessSession::HeadlessSession() : HeadlessSession(Options{}) {}

HeadlessSession::HeadlessSession(Options options) : HeadlessSession(options, Parts(options)) {}

HeadlessSession::HeadlessSession(Options options, Parts&& parts)
    : Session(std::move(parts.drivers)), step_(options.step), clock_(parts.clock),
      input_(parts.input), audio_(parts.audio) {}

HeadlessSession::~HeadlessSession() = default;

std::int64_t HeadlessSession::framesMixed() const {
  return audio_->framesRendered();
}

std::uint64_t HeadlessSession::frameAt(double time) const {
  const std::uint64_t next = world().time().frameCount + 1;
  const double frame = std::ceil(time / step_ - 1e-9);
  // Far past any run; keeps the conversion defined for any time.
  constexpr double kNever = 9007199254740992.0; // 2^53
  if (!(frame > static_cast<double>(next)))
    return next;
  return static_cast<std::uint64_t>(std::min(frame, kNever));
}

bool HeadlessSession::tap(std::uint64_t frame, const NoteController& model, int tine, float along) {
  const std::optional<Vector2> p = pointOnTine(model, tine, along);
  if (!p)
    return false;
  input_->addStroke(frame, ++fingers_, *p, *p, kTapFrames);
  return true;
}

bool HeadlessSession::swipe(std::uint64_t frame, const NoteController& model, int tine) {
  const std::optional<Vector2> from = pointOnTine(model, tine, 0.35f);
  const std::optional<Vector2> to = pointOnTine(model, tine, 0.75f);
  if (!from || !to)
    return false;
  input_->addStroke(frame, ++fingers_, *from, *to, kSwipeFrames);
  return true;
}

} // namespace kalimba::host
