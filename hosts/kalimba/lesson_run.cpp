#include "hosts/kalimba/lesson_run.h"

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <string_view>

#include "instrument/note_behaviour.h"
#include "instrument/note_controller.h"
#include "platform/audio.h"
#include "platform/render/camera.h"
#include "platform/core/clock.h"
#include "platform/data/app_folders.h"
#include "platform/data/assets.h"
#include "platform/data/file_ops.h"
#include "platform/data/scene_file.h"
#include "platform/data/settings_store.h"
#include "platform/input/input.h"
#include "platform/scene/world.h"
#include "platform/input/screen.h"
#include "platform/input/scripted_input.h"
#include "platform/state_machine/state_machine_runner.h"
#include "tabs/tab_view.h"
#include "tabs/tabs.h"
#include "tabs/tabs_controller.h"
#include "tabs/tabs_types.h"

namespace kalimba::host {

namespace {

constexpr const char* kScene = "scenes/lesson.json";
constexpr Screen kScreen{1280, 720};
constexpr int kTapFrames = 3;
constexpr double kRingOut = 2.0;
// A marker of a step with many numbers takes longer; this covers a chord of five.
constexpr double kLongestMarker = 3.75;

std::string stemOf(const Assets& assets, const Tabs* song) {
  const std::string* path = assets.pathOf(song);
  return path ? std::filesystem::path(*path).stem().string() : std::string();
}

std::string format(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
std::string format(const char* fmt, ...) {
  char buffer[512];
  va_list args;
  va_start(args, fmt);
  std::vsnprintf(buffer, sizeof buffer, fmt, args);
  va_end(args);
  return buffer;
}

std::string numbers(const std::vector<std::int32_t>& tabs) {
  std::string out = "[";
  for (std::size_t i = 0; i < tabs.size(); ++i)
    out += (i ? " " : "") + std::to_string(tabs[i]);
  return out + "]";
}

// Song-clock length of the song's steps at time scale 1.
double passLength(const Tabs& song, float noteScale) {
  double total = 0;
  for (const TabInfo& s : song.tabs)
    if (!s.skip)
      total += s.useTime ? double(s.time * noteScale) : double(song.timeStep());
  return total;
}

struct Loaded {
  TabsController* player = nullptr;
  StateMachineRunner* flow = nullptr;
};

Loaded loadLesson(World& world, Assets& assets) {
  Loaded l;
  world.loadScene(kScene, [&](Scene&) {
    for (SceneObject* root : SceneFile::read(world, assets, kScene)) {
      if (auto* p = root->getComponent<TabsController>())
        l.player = p;
      if (auto* r = root->getComponent<StateMachineRunner>())
        l.flow = r;
    }
  });
  if (!l.player)
    throw std::runtime_error(std::string(kScene) + ": no TabsController in the lesson");
  if (!l.flow || !l.flow->machine())
    throw std::runtime_error(std::string(kScene) + ": no screen flow (StateMachineRunner)");
  if (l.player->tabs.empty())
    throw std::runtime_error(std::string(kScene) + ": the player has no songs");
  return l;
}

struct WorldSetup {
  // The lesson keeps the user's settings out of it: overlay keys stay in memory.
  SettingsStore settings{std::filesystem::path("lesson-settings.txt"), FileOps::discarding()};
  std::unique_ptr<World> world;
  ScriptedInput* input = nullptr;

  explicit WorldSetup(double step) {
    registerTabsTypes();
    world = std::make_unique<World>(WorldOptions{std::make_unique<FixedStepClock>(step)});
    world->state<Screen>() = kScreen;
    AudioSystem::Of(*world);
    auto script = std::make_unique<ScriptedInput>();
    input = script.get();
    world->state<Input>().setSource(*world, std::move(script));
    TabsController::UseSettings(*world, settings);
  }
};

int findSong(const TabsController& player, const Assets& assets, const std::string& name) {
  const int count = static_cast<int>(player.tabs.size());
  for (int i = 0; i < count; ++i)
    if (stemOf(assets, player.tabs[static_cast<std::size_t>(i)].get()) == name)
      return i;
  if (!name.empty() && name.find_first_not_of("0123456789") == std::string::npos) {
    if (name.size() < 6 && std::stoi(name) < count)
      return std::stoi(name);
    throw LessonUsageError("song index " + name + " is out of range: the lesson has " +
                           std::to_string(count) + " songs (0 to " + std::to_string(count - 1) +
                           ")");
  }
  std::string known;
  for (const auto& s : player.tabs)
    known += (known.empty() ? "" : ", ") + stemOf(assets, s.get());
  throw LessonUsageError("no song '" + name + "' in the lesson (songs: " + known + ")");
}

// Watches the player and its markers and writes the trace.
class Tracer {
public:
  Tracer(World& world, TabsController& player, LessonResult& result)
      : world_(world), player_(player), r_(result) {
    notes_ = NoteController::OnNotePlayed()->add([this](int index) { onNote(index); });
  }
  // Also when the lesson ends in an error: the world outlives the tracer.
  ~Tracer() { close(); }
  Tracer(const Tracer&) = delete;
  Tracer& operator=(const Tracer&) = delete;

  bool closed = false;
  bool playerStopped = false;

  void line(const std::string& what) {
    const std::string song =
        playerStopped ? std::string("       -") : format("%8.3f", double(player_.Progress()));
    r_.trace.push_back(format("%8.3f %s  ", world_.time().time, song.c_str()) + what);
  }

  // After the player has subscribed, so a played tine has resumed the song before this sees it.
  void onNote(int index) {
    if (closed)
      return;
    const NoteController* model = NoteController::ActiveInstance();
    std::string note;
    if (model && model->noteList && static_cast<std::size_t>(index) < model->noteList->notes.size())
      if (const auto& clip = model->noteList->notes[static_cast<std::size_t>(index)])
        note = clip->note;
    r_.notes.push_back({world_.time().time, double(player_.Progress()), index, note});
    ++r_.summary.notes;
    line(format("note tine %d (tab %d) %s", index, index + 1, note.c_str()));
    if (!playerStopped && lastScale_ <= 0 && player_.timeScale > 0) {
      ++r_.summary.resumes;
      line("resume");
    }
    lastScale_ = player_.timeScale;
  }

  // Marker ends seen as they happen; tapOnArrival taps the tine of every arrival.
  std::function<void(int tine)> arrived;

  // After each frame: the step taken, markers started, markers waiting at their end, a freeze.
  void afterFrame() {
    const int stepNow = player_.Step(), repeatsNow = player_.repeatsDone();
    const float timeNow = player_.nextStepTime();
    const bool tookStep =
        !playerStopped && (stepNow != step_ || repeatsNow != repeats_ || timeNow != time_);
    int pass = repeats_;
    if (tookStep) {
      const int index = step_;
      const auto& tabs = player_.activeTrack->tabs;
      std::string what = format("step %d", index);
      if (index < 0)
        what += " (count-in)";
      else if (static_cast<std::size_t>(index) < tabs.size())
        what += " " + numbers(tabs[static_cast<std::size_t>(index)].TabNumsInts);
      if (repeatsNow != repeats_)
        what += format(", pass %d done", repeatsNow);
      r_.steps.push_back({double(player_.Progress()), world_.time().time, index, repeats_});
      ++r_.summary.steps;
      line(what);
    }
    step_ = stepNow;
    repeats_ = repeatsNow;
    time_ = timeNow;

    if (const Pooler<TabView>* pool = player_.pool()) {
      for (const Handle<TabView>& h : pool->stack) {
        TabView* m = h.get();
        if (!m)
          continue;
        Seen& seen = seen_[m];
        if (m->activation() != seen.activation) {
          seen.activation = m->activation();
          seen.arrived = false;
          seen.pass = pass;
          ++r_.summary.markersStarted;
          line(format("start tine %d, %.3f s", int(m->IndexId), double(m->duration)));
          if (m->object().activeSelf()) {
            seen.open = true;
            m->AddViewComplete(this, [this](TabView& v) { ended(v); });
          } else {
            ended(*m); // started and ended within the frame
          }
        }
        if (seen.open && !seen.arrived && m->progress >= 1) {
          seen.arrived = true;
          ++r_.summary.markersArrived;
          line(format("arrive tine %d, waiting", int(m->IndexId)));
          if (arrived)
            arrived(m->IndexId);
        }
      }
    }
    if (!playerStopped && lastScale_ > 0 && player_.timeScale <= 0) {
      ++r_.summary.freezes;
      line("freeze");
    } else if (!playerStopped && lastScale_ <= 0 && player_.timeScale > 0) {
      ++r_.summary.resumes;
      line("resume");
    }
    lastScale_ = player_.timeScale;
  }

  // Markers of the first pass still travelling (or not yet seen to arrive).
  bool firstPassOpen() const {
    for (const auto& [m, seen] : seen_)
      if (seen.pass == 0 && seen.open && !seen.arrived)
        return true;
    return false;
  }
  void start() {
    step_ = player_.Step();
    repeats_ = player_.repeatsDone();
    time_ = player_.nextStepTime();
    lastScale_ = player_.timeScale;
  }
  // Stops following markers before the world goes.
  void close() {
    if (closed)
      return;
    closed = true;
    for (auto& [m, seen] : seen_)
      if (seen.open)
        m->RemoveViewComplete(this);
    NoteController::OnNotePlayed()->remove(notes_);
  }

private:
  struct Seen {
    std::uint64_t activation = 0;
    bool open = false;
    bool arrived = false;
    int pass = 0;
  };

  void ended(TabView& m) {
    Seen& seen = seen_[&m];
    m.RemoveViewComplete(this);
    seen.open = false;
    if (closed)
      return;
    if (m.progress >= 1 && !seen.arrived) {
      seen.arrived = true;
      ++r_.summary.markersArrived;
      line(format("arrive tine %d", int(m.IndexId)));
      if (arrived)
        arrived(m.IndexId);
    } else if (seen.arrived) {
      ++r_.summary.markersRemoved;
      line(format("remove tine %d, waiting", int(m.IndexId)));
    } else {
      ++r_.summary.markersRemoved;
      line(format("remove tine %d at %.0f%%", int(m.IndexId), double(m.progress) * 100.0));
    }
  }

  World& world_;
  TabsController& player_;
  LessonResult& r_;
  std::map<TabView*, Seen> seen_;
  ListenerId notes_{};
  int step_ = 0, repeats_ = 0;
  float time_ = 0;
  float lastScale_ = 1;
};

} // namespace

std::vector<std::string> lessonSongs() {
  WorldSetup setup(1.0 / 64);
  Assets assets(AppFolders::current().content());
  const Loaded l = loadLesson(*setup.world, assets);
  std::vector<std::string> out;
  for (const auto& s : l.player->tabs)
    out.push_back(stemOf(assets, s.get()));
  return out;
}

LessonResult runLesson(const LessonOptions& o) {
  if (!(o.step > 0) || !std::isfinite(o.step))
    throw std::runtime_error("the frame step must be a positive number of seconds");
  if (!o.onePass && !(o.seconds > 0))
    throw std::runtime_error("a lesson of fixed length needs a positive number of seconds");
  WorldSetup setup(o.step);
  World& world = *setup.world;
  Assets assets(AppFolders::current().content());
  const Loaded l = loadLesson(world, assets);
  TabsController& player = *l.player;

  LessonResult r;
  r.index = findSong(player, assets, o.song);
  const Tabs& song = *player.tabs[static_cast<std::size_t>(r.index)];
  r.song = stemOf(assets, &song);
  r.title = song.Name;
  r.tines = song.totalNotes;
  for (const LessonTap& tap : o.taps)
    if (tap.tine < 1 || tap.tine > r.tines)
      throw LessonUsageError("tap on tine " + std::to_string(tap.tine) + ": '" + r.song +
                             "' is played on the " + std::to_string(r.tines) + "-tine model");

  StateMachine& flow = *l.flow->machine();
  flow.setInteger("song", r.index);
  flow.setBoolean("preview", o.preview);
  flow.setBoolean("waitUser", o.waitUser);
  // Handled in order when the flow starts, in the first frame, before the player's frame work.
  for (const char* event : {"SELECT", "SETTINGS", "PLAY"})
    l.flow->SendEvent(event);

  r.trace.push_back(format("lesson %s (%s): song %d, %zu steps on the %d-tine model",
                           r.song.c_str(), r.title.c_str(), r.index, song.tabs.size(), r.tines));
  std::string length = o.onePass ? std::string("one pass") : format("%.3f s", o.seconds);
  r.trace.push_back(format("preview %s, wait-user %s, %s, step %.6f s, %s",
                           o.preview ? "on" : "off", o.waitUser ? "on" : "off",
                           o.tapOnArrival ? "taps on arrival"
                                          : format("%zu scripted taps", o.taps.size()).c_str(),
                           o.step, length.c_str()));
  r.trace.push_back("    game     song  event");

  Tracer tracer(world, player, r);

  // Touches on the tines of the model that is active when the tap lands.
  int finger = 0;
  auto tapAt = [&](std::uint64_t frame, int tineIndex) {
    NoteController* model = NoteController::ActiveInstance();
    if (!model || !model->m_Camera)
      return;
    const NoteBehaviour* tine = model->GetBehaviour(tineIndex);
    if (!tine)
      return;
    const Bounds b = tine->measureBounds();
    const Vector3 p = model->m_Camera->WorldToScreenPoint(
        {b.center.x, b.max().y - 0.7f * b.size().y, b.center.z});
    setup.input->addStroke(frame, ++finger, {p.x, p.y}, {p.x, p.y}, kTapFrames);
  };
  std::vector<LessonTap> taps = o.taps;
  std::stable_sort(taps.begin(), taps.end(),
                   [](const LessonTap& a, const LessonTap& b) { return a.time < b.time; });
  std::size_t nextTap = 0;
  if (o.tapOnArrival)
    tracer.arrived = [&](int tine) { tapAt(world.time().frameCount + 1, tine); };

  if (o.onLoaded)
    o.onLoaded(world);
  tracer.start();

  const double estimate = passLength(song, player.noteScale) + kLongestMarker + kRingOut;
  auto report = [&](double done) {
    if (o.progress)
      o.progress(std::clamp(done, 0.0, 1.0));
  };
  double stopAt = -1; // game time at which the ring-out ends
  const double limit = o.onePass ? 3600.0 : o.seconds;
  while (true) {
    const double now = world.time().time;
    if (o.onePass ? (stopAt >= 0 && now >= stopAt - 1e-9) : now >= o.seconds - 1e-9)
      break;
    if (now > limit)
      throw std::runtime_error("the lesson did not finish its first pass within an hour");
    // Scripted taps land in the frame that reaches their time.
    while (nextTap < taps.size() && taps[nextTap].time <= now + o.step + 1e-9) {
      const auto frame = std::max<std::uint64_t>(
          world.time().frameCount + 1,
          static_cast<std::uint64_t>(std::ceil(taps[nextTap].time / o.step - 1e-9)));
      tapAt(frame, taps[nextTap].tine - 1);
      ++nextTap;
    }
    world.step();
    tracer.afterFrame();

    if (o.onePass && stopAt < 0) {
      const bool passTaken =
          player.repeatsDone() >= 1 || !player.enabled() || !player.object().activeInHierarchy();
      if (passTaken && !tracer.firstPassOpen()) {
        tracer.line("last marker of the first pass arrived: stop");
        l.flow->SendEvent("STOP");
        tracer.playerStopped = true;
        stopAt = world.time().time + kRingOut;
      } else if (player.timeScale <= 0 && !o.tapOnArrival && nextTap == taps.size()) {
        throw std::runtime_error(
            format("the song froze at %.3f s waiting for a tap and no tap is left to play: give "
                   "--tap-on-arrival or more --taps",
                   double(player.Progress())));
      }
    }
    report(o.onePass ? (stopAt >= 0 ? 1.0 - (stopAt - world.time().time) / estimate
                                    : world.time().time / estimate)
                     : world.time().time / o.seconds);
  }
  if (!o.onePass) {
    tracer.line("end of the lesson's time");
  }
  r.endTime = world.time().time;
  if (o.beforeEnd)
    o.beforeEnd(world);
  tracer.close();
  const LessonSummary& s = r.summary;
  r.trace.push_back(format("summary: %d steps, %d markers started, %d arrived, %d removed, %d "
                           "notes, %d freezes, %d resumes, end %.3f s",
                           s.steps, s.markersStarted, s.markersArrived, s.markersRemoved, s.notes,
                           s.freezes, s.resumes, r.endTime));
  report(1.0);
  return r;
}

} // namespace kalimba::host
