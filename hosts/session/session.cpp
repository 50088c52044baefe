#include "hosts/session/session.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <filesystem>
#include <iostream>
#include <stdexcept>

#include "accounts/accounts_types.h"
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
#include "platform/state_machine/state_machine.h"
#include "platform/state_machine/state_machine_runner.h"
#include "recording/audio_recorder.h"
#include "recording/data_path.h"
#include "recording/recording_types.h"
#include "shell/shell_types.h"
#include "tabs/tabs_controller.h"
#include "tabs/tabs_types.h"

namespace kalimba::host {

namespace {

constexpr const char* kLessonScene = "scenes/lesson.json";
constexpr int kTapFrames = 3;   // a tap lifts this many frames after it lands
constexpr int kSwipeFrames = 4; // a stroke well inside the swipe time
// The end of a recording: the mix counts as rung out once it has stayed below -60 dBFS for
// 100 ms, and rings for 5 s after the last note at most; then the last 5 ms fade to silence.
constexpr float kQuietLevel = 0.001f;
constexpr std::int64_t kQuietFrames = 4800;
constexpr double kRingOutCap = 5.0;
constexpr int kFadeFrames = 240;
// Frames the hand-over of a stopped recording takes besides the writer's own work: the audio
// thread's block boundary, the completion's drain, the share. Far more than it needs.
constexpr int kHandoverFrames = 1000;

SettingsStore makeSettings(const std::optional<std::filesystem::path>& file) {
  if (file)
    return SettingsStore(*file);
  return SettingsStore();
}

std::unique_ptr<World> makeWorld(SessionDrivers& drivers) {
  // Every library a shipped scene may name.
  registerTabsTypes();
  registerRecordingTypes();
  registerShellTypes();
  registerAccountsTypes();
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

// On the listener's object ahead of the recorder, so the recorder receives what it did: tells
// how long the mix has been quiet, and fades it to silence once asked to.
class Session::MixTail final : public Component, public MixFilter {
public:
  // Called on the audio thread.
  void filterOnAudioThread(std::span<float> samples, int channels, int) override {
    const std::size_t width = static_cast<std::size_t>(std::max(channels, 1));
    const bool fading = fading_.load(std::memory_order_acquire);
    std::int64_t quiet = quiet_.load(std::memory_order_relaxed);
    for (std::size_t at = 0; at + width <= samples.size(); at += width) {
      if (fading) {
        const float gain = static_cast<float>(fadeLeft_) / kFadeFrames;
        fadeLeft_ = std::max(fadeLeft_ - 1, 0);
        for (std::size_t c = 0; c < width; ++c)
          samples[at + c] *= gain;
      }
      float peak = 0;
      for (std::size_t c = 0; c < width; ++c)
        peak = std::max(peak, std::abs(samples[at + c]));
      quiet = peak < kQuietLevel ? quiet + 1 : 0;
    }
    quiet_.store(quiet, std::memory_order_relaxed);
    if (fading && fadeLeft_ == 0)
      faded_.store(true, std::memory_order_release);
  }

  // Main thread.
  bool rungOut() const { return quiet_.load(std::memory_order_relaxed) >= kQuietFrames; }
  void fadeOut() { fading_.store(true, std::memory_order_release); }
  bool faded() const { return faded_.load(std::memory_order_acquire); }

private:
  std::atomic<std::int64_t> quiet_{0};
  std::atomic<bool> fading_{false};
  std::atomic<bool> faded_{false};
  int fadeLeft_ = kFadeFrames; // audio thread, once fading
};

Session::Session(SessionDrivers drivers)
    : world_(makeWorld(drivers)), settings_(makeSettings(drivers.settingsFile)) {
  auto sharing = std::make_unique<CountingSharing>(*world_);
  sharing_ = sharing.get();
  Sharing::install(*world_, std::move(sharing));
  TabsController::UseSettings(*world_, settings_);
  applySoundSettings();
}

void Session::applySoundSettings() {
  applySoundSettings(*world_, settings_);
}

Session::~Session() {
  // The recorder's hand-over is a routine of the world: it goes with it.
  mix_.reset();
  // Destroying the world joins its workers; a writer stuck for good (a file system that does
  // not answer) would hold the process forever, so its world is left to the exit.
  if (writerStuck_ &&
      !world_->jobs().waitIdle(std::chrono::steady_clock::now() + std::chrono::seconds(1))) {
    (void)world_.release();
    return;
  }
  world_.reset();
}

Assets& Session::assets() {
  if (!assets_) {
    const std::filesystem::path& folder = AppFolders::current().content();
    // Said once here, not as a missing scene file.
    std::error_code ec;
    if (!std::filesystem::is_directory(folder, ec))
      throw std::runtime_error(
          "the content folder '" + folder.string() + "' " +
          (std::filesystem::exists(folder, ec) ? "is not a folder" : "does not exist"));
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
  recordMixInto(std::nullopt, &file);
}

void Session::recordMixInto(const DataPath& folder) {
  recordMixInto(folder, nullptr);
}

void Session::recordMixInto(const std::optional<DataPath>& folder,
                            const std::filesystem::path* file) {
  if (mix_)
    throw std::logic_error("a recording is already running");
  Listener* listener = AudioSystem::Of(*world_).listener();
  // The tail goes first, so the recorder after it receives the fade.
  MixTail* tail = listener ? &listener->object().addComponent<MixTail>() : nullptr;
  try {
    if (file)
      mix_.emplace(*world_, *file);
    else
      mix_.emplace(*world_, *folder);
  } catch (...) {
    if (tail)
      world_->destroy(*tail);
    throw;
  }
  tail_ = tail;
  recordStart_ = lastNote_ = world_->time().time;
  if (OnNotePlay* played = NoteController::OnNotePlayed(*world_))
    noteListener_ = played->add([this](int) { lastNote_ = world_->time().time; });
}

AudioRecorder* Session::recorder() const {
  return mix_ ? &mix_->recorder() : nullptr;
}

void Session::stepUntilQuiet(const MixTail& tail, double cap) {
  while (!tail.rungOut() && world_->time().time < cap - 1e-9)
    world_->step();
}

void Session::ringOutToQuiet() {
  if (tail_) {
    stepUntilQuiet(*tail_, lastNote_ + kRingOutCap);
    return;
  }
  Listener* listener = AudioSystem::Of(*world_).listener();
  if (!listener)
    throw std::runtime_error("the scene has no audio listener to ring out");
  MixTail& tail = listener->object().addComponent<MixTail>();
  stepUntilQuiet(tail, world_->time().time + kRingOutCap);
  world_->destroy(tail);
}

void Session::ringOutMix() {
  stepUntilQuiet(*tail_, lastNote_ + kRingOutCap);
  tail_->fadeOut();
  // The offline device mixes the fade within the next frame; a sound card within a few.
  for (int frames = 0; !tail_->faded() && frames < kHandoverFrames; ++frames)
    world_->step();
}

void Session::waitForWriter() {
  const int sharedBefore = sharedFiles();
  const auto deadline = std::chrono::steady_clock::now() + writerTimeout_;
  const auto settled = [&] {
    const bool kept = mix_->written() || mix_->damaged();
    return mix_->finished() && (!kept || sharedFiles() > sharedBefore);
  };
  const auto stuck = [&] {
    writerStuck_ = true;
    return std::runtime_error(
        "the recording " + mix_->path() + " was not written within " +
        std::to_string(std::chrono::duration_cast<std::chrono::seconds>(writerTimeout_).count()) +
        " s: the writer did not finish");
  };
  // The hand-over waits for the audio thread's block boundary, then a worker writes the file;
  // its completion and the share request follow in later main-thread drains. While the worker
  // writes, the main thread blocks on it instead of stepping.
  int frames = 0;
  while (!settled()) {
    if (world_->jobs().busy()) {
      if (!world_->jobs().waitIdle(deadline))
        throw stuck();
    } else if (++frames > kHandoverFrames || std::chrono::steady_clock::now() > deadline) {
      throw stuck();
    }
    world_->step();
  }
}

RecordedMix Session::endRecording() {
  if (!mix_)
    throw std::logic_error("no recording is running");
  if (noteListener_)
    if (OnNotePlay* played = NoteController::OnNotePlayed(*world_))
      played->remove(std::exchange(noteListener_, ListenerId{}));
  if (tail_)
    ringOutMix();
  const double seconds = world_->time().time - recordStart_;
  mix_->stop();
  waitForWriter();
  RecordedMix result{mix_->path(), mix_->written(), mix_->damaged(), seconds};
  mix_.reset();
  if (tail_)
    world_->destroy(*std::exchange(tail_, nullptr));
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

void LessonScene::playSong(int song, bool preview, bool waitUser) const {
  StateMachine& machine = *flow.machine();
  machine.setInteger("song", song);
  machine.setBoolean("preview", preview);
  machine.setBoolean("waitUser", waitUser);
  for (const char* event : {"SELECT", "SETTINGS", "PLAY"})
    flow.SendEvent(event);
}

} // namespace kalimba::host
