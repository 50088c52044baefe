#include "hosts/kalimba/lesson_run.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <map>

#include <fmt/format.h>

#include "hosts/kalimba/song_file.h"
#include "hosts/kalimba/tuning_option.h"
#include "hosts/session/session.h"
#include "instrument/note_controller.h"
#include "platform/audio/voice.h"
#include "platform/scene/world.h"
#include "platform/state_machine/state_machine_runner.h"
#include "tabs/metronome.h"
#include "tabs/tab_view.h"
#include "tabs/tabs.h"
#include "tabs/tabs_controller.h"

namespace kalimba::host {

namespace {

constexpr double kRingOut = 2.0;
// A marker of a step with many numbers takes longer; this covers a chord of five.
constexpr double kLongestMarker = 3.75;
// A first pass longer than this is a song that never ends.
constexpr double kLongestPass = 3600.0;
constexpr NumberRange kSpeed{TabsController::kSlowest, TabsController::kFastest, false, ""};

std::string stemOf(const Assets& assets, const Tabs* song) {
  const std::string* path = assets.pathOf(song);
  return path ? std::filesystem::path(*path).stem().string() : std::string();
}

std::string numbers(const std::vector<std::int32_t>& tabs) {
  std::string out = "[";
  for (std::size_t i = 0; i < tabs.size(); ++i) {
    if (i)
      out += ' ';
    out += std::to_string(tabs[i]);
  }
  return out + "]";
}

// File names are tried before indexes, so a song whose file name is all digits is found by that
// name. A miss throws, so a returned value is a valid index into player.tabs.
int findSong(const TabsController& player, const Assets& assets, const std::string& name) {
  const int count = static_cast<int>(player.tabs.size());
  for (int i = 0; i < count; ++i)
    if (stemOf(assets, player.tabs[static_cast<std::size_t>(i)].get()) == name)
      return i;
  if (!name.empty() && name.find_first_not_of("0123456789") == std::string::npos) {
    // At most five digits reach std::stoi, which keeps it from overflowing; a longer number is
    // reported as out of range without being converted.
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

// A song from a file of the user's, refused with the loader's line as a usage error.
std::shared_ptr<Tabs> loadSongFile(const std::string& path) {
  const std::filesystem::path p = std::filesystem::absolute(path);
  if (!std::filesystem::is_regular_file(p))
    throw LessonUsageError("no song file '" + path + "'");
  return readSongFile(path);
}

// Watches the player and its markers and writes the trace.
class Tracer {
public:
  Tracer(World& world, TabsController& player, LessonResult& result)
      : world_(world), player_(player), r_(result) {
    notes_ = NoteController::OnNotePlayed(world_)->add([this](int index) { onNote(index); });
    player_.Score().onVerdict = [this](std::int32_t step, Verdict v, float offset) {
      if (closed)
        return;
      const bool timed = v == Verdict::HIT || v == Verdict::EARLY || v == Verdict::LATE;
      if (timed && !player_.Score().byTinesOnly())
        line(fmt::format("score step {}: {} ({:+.3f} s)", step, VerdictName(v), offset));
      else
        line(fmt::format("score step {}: {}", step, VerdictName(v)));
    };
  }
  // Also when the lesson ends in an error: the world outlives the tracer.
  ~Tracer() { close(); }
  Tracer(const Tracer&) = delete;
  Tracer& operator=(const Tracer&) = delete;

  bool closed = false;
  bool playerStopped = false;

  void line(const std::string& what) {
    const std::string song =
        playerStopped ? std::string("       -") : fmt::format("{:8.3f}", player_.Progress());
    r_.trace.push_back(fmt::format("{:8.3f} {}  {}", world_.time().time, song, what));
  }

  // After the player has subscribed, so a played tine has resumed the song before this sees it.
  void onNote(int index) {
    if (closed)
      return;
    const NoteController* model = NoteController::ActiveInstance(world_);
    std::string note;
    if (model && model->noteList && static_cast<std::size_t>(index) < model->noteList->notes.size())
      if (const auto& clip = model->noteList->notes[static_cast<std::size_t>(index)])
        note = clip->note;
    r_.notes.push_back({world_.time().time, double(player_.Progress()), index, note});
    ++r_.summary.notes;
    line(fmt::format("note tine {} {}", index + 1, note));
    if (!playerStopped && lastScale_ <= 0 && player_.timeScale > 0) {
      ++r_.summary.resumes;
      line("resume");
    }
    lastScale_ = player_.timeScale;
  }

  // Marker ends seen as they happen; waiting for the player, tapOnArrival taps the tine of
  // every arrival (the song stands still until then).
  std::function<void(int tine)> arrived;
  // Called once the song clock has reached a marker's arrival, whether or not an earlier tap
  // took it off its tine: tapOnArrival taps it then when the song does not wait.
  std::function<void(int tine)> due;

  // After each frame: the step taken, markers started, markers waiting at their end, a freeze.
  void afterFrame() {
    const int stepNow = player_.Step(), repeatsNow = player_.repeatsDone();
    const float timeNow = player_.nextStepTime();
    const bool tookStep =
        !playerStopped && (stepNow != step_ || repeatsNow != repeats_ || timeNow != time_);
    int pass = repeats_;
    if (tookStep) {
      // The step taken is the one before the next, or the last when the pass wrapped; the index
      // read before the song (re)started (at 0, or before its count-in) says nothing.
      const int index = repeatsNow != repeats_ ? player_.totalTabs() - 1 : stepNow - 1;
      const auto& tabs = player_.activeTrack->tabs;
      std::string what = fmt::format("step {}", index);
      if (index < 0)
        what += " (count-in)";
      else if (static_cast<std::size_t>(index) < tabs.size()) {
        what += ' ';
        what += numbers(tabs[static_cast<std::size_t>(index)].TabNumsInts);
      }
      if (repeatsNow != repeats_)
        what += fmt::format(", pass {} done", repeatsNow);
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
          line(fmt::format("start tine {}, {:.3f} s", m->IndexId + 1, m->duration));
          // It has moved once already: what is left of its path is song time still to run.
          if (due)
            dues_.push_back({m->IndexId, player_.Progress() + m->duration * (1 - m->progress)});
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
          line(fmt::format("arrive tine {}, waiting", m->IndexId + 1));
          if (arrived)
            arrived(m->IndexId);
        }
      }
    }
    if (!playerStopped)
      std::erase_if(dues_, [this](const Due& d) {
        if (player_.Progress() < d.at - 1e-4f)
          return false;
        due(d.tine);
        return true;
      });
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
    player_.Score().onVerdict = nullptr;
    for (auto& [m, seen] : seen_)
      if (seen.open)
        m->RemoveViewComplete(this);
    NoteController::OnNotePlayed(world_)->remove(notes_);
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
      line(fmt::format("arrive tine {}", m.IndexId + 1));
      if (arrived)
        arrived(m.IndexId);
    } else if (seen.arrived) {
      ++r_.summary.markersRemoved;
      line(fmt::format("remove tine {}, waiting", m.IndexId + 1));
    } else {
      ++r_.summary.markersRemoved;
      line(fmt::format("remove tine {} at {:.0f}%", m.IndexId + 1, double(m.progress) * 100.0));
    }
  }

  struct Due {
    int tine = 0;
    float at = 0; // song time
  };

  World& world_;
  TabsController& player_;
  std::vector<Due> dues_;
  LessonResult& r_;
  // Keyed by address; a std::map keeps its elements in place, so the reference held in afterFrame
  // survives the lookup in ended().
  std::map<TabView*, Seen> seen_;
  ListenerId notes_{};
  int step_ = 0, repeats_ = 0;
  float time_ = 0;
  float lastScale_ = 1;
};

} // namespace

void addLessonOptions(OptionParser& parser, LessonOptions& o) {
  parser.onOff("--preview", o.preview)
      .onOff("--wait-user", o.waitUser)
      .custom("--taps", [&o](const std::string& list) { return parseTapList(list, o.taps); })
      .flag("--tap-on-arrival", o.tapOnArrival)
      .number("--speed", o.speed, kSpeed)
      .flag("--count-in", o.countIn)
      .flag("--metronome", o.metronome)
      .number("--seconds", o.seconds, kRunSeconds);
  addTuningOption(parser, o.tuning);
  o.sound.addTo(parser);
}

void finishLessonOptions(const OptionParser& parser, LessonOptions& o) {
  o.onePass = !parser.given("--seconds");
  o.sound.useKeptVoice();
  useKeptTuning(o.tuning);
  if (o.tapOnArrival && !o.taps.empty())
    throw UsageError("--taps and --tap-on-arrival exclude each other");
}

namespace {

LessonResult playLesson(const LessonOptions& o, HeadlessSession& session) {
  World& world = session.world();
  const Assets& assets = session.assets();
  const LessonScene lesson = session.loadLesson();
  TabsController& player = lesson.player;
  LessonResult r;
  const bool songFile = namesSongFile(o.song);
  if (songFile) {
    player.tabs.push_back(loadSongFile(o.song));
    r.index = static_cast<int>(player.tabs.size()) - 1;
  } else {
    r.index = findSong(player, assets, o.song);
  }
  const Tabs& song = *player.tabs[static_cast<std::size_t>(r.index)];
  // A lesson of nothing would only count in and stop; `tabs make` refuses such a song too.
  if (song.tabs.empty())
    throw std::runtime_error(o.song + ": the song has no step; nothing to play");
  r.song = songFile ? std::filesystem::path(o.song).stem().string() : stemOf(assets, &song);
  r.title = song.Name;
  r.tines = song.totalNotes;
  // The model the song plays on takes the voice and the tuning; a list of notes is for its tine
  // count.
  o.sound.applyTo(session);
  for (const TabsController::ControllerMap& entry : player.controllers)
    if (NoteController* model = entry.ctrl.get(); model && model->NoteNums == r.tines) {
      o.sound.applyTo(*model);
      if (o.tuning)
        ApplyTuning(*model, *o.tuning);
    }
  for (const LessonTap& tap : o.taps)
    if (tap.tine < 1 || tap.tine > r.tines)
      throw LessonUsageError("tap on tine " + std::to_string(tap.tine) + ": '" + r.song +
                             "' is played on the " + std::to_string(r.tines) + "-tine model");

  if (o.beforePlay)
    o.beforePlay(session);
  // The lesson's length counts from here, after whatever beforePlay waited for.
  const double lessonStart = world.time().time;
  player.Speed(static_cast<float>(o.speed));
  player.CountIn(o.countIn);
  if (o.metronome) {
    SceneObject& clicks = world.createObject("Metronome");
    Metronome& metronome = clicks.addComponent<Metronome>();
    metronome.voice = &clicks.addComponent<Voice>();
    metronome.player = &player;
  }
  lesson.playSong(r.index, o.preview, o.waitUser);

  r.trace.push_back(fmt::format("lesson {} ({}): song {}, {} steps on the {}-tine model", r.song,
                                r.title, r.index, song.tabs.size(), r.tines));
  const std::string length = o.onePass ? "one pass" : fmt::format("{:.3f} s", o.seconds);
  const std::string tapping =
      o.tapOnArrival ? "taps on arrival" : fmt::format("{} scripted taps", o.taps.size());
  std::string speed = o.speed == 1 ? std::string() : fmt::format(", speed {:.0f}%", o.speed * 100);
  if (o.countIn)
    speed += ", count-in";
  if (o.metronome)
    speed += ", metronome";
  r.trace.push_back(fmt::format("preview {}, wait-user {}, {}, step {:.6f} s, {}{}",
                                o.preview ? "on" : "off", o.waitUser ? "on" : "off", tapping,
                                o.step, length, speed));
  r.trace.push_back("    game     song  event");

  Tracer tracer(world, player, r);

  // Touches on the tines of the model that is active when the tap lands.
  auto tapAt = [&](std::uint64_t frame, int tineIndex) {
    if (const NoteController* model = NoteController::ActiveInstance(world))
      session.tap(frame, *model, tineIndex);
  };
  std::vector<LessonTap> taps = o.taps;
  std::stable_sort(taps.begin(), taps.end(),
                   [](const LessonTap& a, const LessonTap& b) { return a.time < b.time; });
  std::size_t nextTap = 0;
  if (o.tapOnArrival)
    (o.waitUser ? tracer.arrived : tracer.due) = [&](int tine) {
      tapAt(world.time().frameCount + 1, tine);
    };

  if (o.onLoaded)
    o.onLoaded(session);
  tracer.start();

  const double estimate = song.passLength(player.noteScale) + kLongestMarker + kRingOut;
  double stopAt = -1; // game time at which the ring-out ends
  Session::FrameHooks hooks;
  // Scripted taps land in the frame that reaches their time, counted from the lesson's start.
  hooks.before = [&] {
    const double now = world.time().time - lessonStart;
    for (; nextTap < taps.size() && taps[nextTap].time <= now + o.step + 1e-9; ++nextTap)
      tapAt(session.frameAt(lessonStart + taps[nextTap].time), taps[nextTap].tine - 1);
  };
  hooks.after = [&] {
    tracer.afterFrame();
    if (!o.progress)
      return;
    const double now = world.time().time;
    const double done = !o.onePass   ? (now - lessonStart) / o.seconds
                        : stopAt < 0 ? (now - lessonStart) / estimate
                                     : 1.0 - (stopAt - now) / estimate;
    o.progress(std::clamp(done, 0.0, 1.0));
  };

  if (!o.onePass) {
    session.runUntil(lessonStart + o.seconds, hooks);
    // The player stops before the next frame's work, so a recording's ring-out that follows
    // holds the tails of the notes played so far and no new ones.
    if (o.stopAtEnd) {
      tracer.line("end of the lesson's time: stop");
      lesson.flow.SendEvent("STOP");
      tracer.playerStopped = true;
    } else {
      tracer.line("end of the lesson's time");
    }
  } else {
    while (stopAt < 0) {
      if (world.time().time - lessonStart > kLongestPass)
        throw std::runtime_error("the lesson did not finish its first pass within an hour");
      hooks.before();
      world.step();
      hooks.after();
      const bool passTaken =
          player.repeatsDone() >= 1 || !player.enabled() || !player.object().activeInHierarchy();
      const bool frozenForGood = player.timeScale <= 0 && !o.tapOnArrival && nextTap == taps.size();
      // The last steps are scored once their strikes are in: a late one, or the tap that
      // answers the last marker waiting.
      const bool scored = player.InPreview() || player.Score().openSteps() == 0 || frozenForGood;
      if (passTaken && !tracer.firstPassOpen() && scored) {
        tracer.line("last marker of the first pass arrived: stop");
        lesson.flow.SendEvent("STOP");
        tracer.playerStopped = true;
        stopAt = world.time().time + kRingOut;
      } else if (frozenForGood) {
        throw std::runtime_error(
            fmt::format("the song froze at {:.3f} s waiting for a tap and no tap is left to play: "
                        "give --tap-on-arrival or more --taps",
                        player.Progress()));
      }
    }
    session.ringOut(kRingOut, hooks);
  }
  r.endTime = world.time().time;
  if (o.beforeEnd)
    o.beforeEnd(session);
  tracer.close();
  r.summary.score = player.Score().Counts();
  const LessonSummary& s = r.summary;
  r.trace.push_back(fmt::format("summary: {} steps, {} markers started, {} arrived, {} removed, {} "
                                "notes, {} freezes, {} resumes, end {:.3f} s",
                                s.steps, s.markersStarted, s.markersArrived, s.markersRemoved,
                                s.notes, s.freezes, s.resumes, r.endTime));
  const ScoreCounts& c = s.score;
  if (player.InPreview())
    r.trace.push_back("score: none, the preview plays itself");
  else
    r.trace.push_back(fmt::format("score: {} steps, {} hit, {} early, {} late, {} missed, {} wrong "
                                  "tine, accuracy {:.0f}%, longest run {}",
                                  c.steps(), c.hit, c.early, c.late, c.missed, c.wrong,
                                  c.accuracy() * 100, c.longestRun));
  if (o.progress)
    o.progress(1.0);
  return r;
}

} // namespace

bool namesSongFile(const std::string& song) {
  return song.ends_with(".json") || song.find('/') != std::string::npos;
}

std::shared_ptr<Tabs> readLessonSong(const std::string& song) {
  if (namesSongFile(song))
    return readSongFile(song);
  HeadlessSession session;
  const LessonScene lesson = session.loadLesson();
  return lesson.player
      .tabs[static_cast<std::size_t>(findSong(lesson.player, session.assets(), song))];
}

LessonResult runLesson(const LessonOptions& o) {
  if (!inRange(o.step, kFrameStep))
    throw LessonUsageError(
        fmt::format("the frame step must be {}, not {}", describe(kFrameStep), o.step));
  if (!o.onePass && !inRange(o.seconds, kRunSeconds))
    throw LessonUsageError(
        fmt::format("the lesson's length must be {}, not {}", describe(kRunSeconds), o.seconds));
  for (const LessonTap& tap : o.taps)
    if (!inRange(tap.time, kTapSeconds))
      throw LessonUsageError(
          fmt::format("a tap time must be {}, not {}", describe(kTapSeconds), tap.time));
  HeadlessSession session({.step = o.step});
  try {
    return playLesson(o, session);
  } catch (...) {
    // What the lesson made on its world (a video take and its GL context) goes before the world.
    if (o.onFailure)
      o.onFailure(session);
    throw;
  }
}

} // namespace kalimba::host
