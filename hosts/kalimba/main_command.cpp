#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "hosts/kalimba/command.h"
#include "hosts/kalimba/lesson_run.h"
#include "hosts/kalimba/progress_bar.h"
#include "platform/audio/audio_system.h"
#include "platform/audio/offline_device.h"
#include "platform/core/clock.h"
#include "platform/scene/world.h"
#include "platform/os/sharing.h"
#include "recording/audio_recorder.h"

namespace kalimba::host {

namespace {

constexpr const char* kUsage =
    "usage: kalimba [--song NAME|INDEX] [--preview on|off] [--wait-user on|off]\n"
    "               [--taps LIST | --script FILE | --tap-on-arrival] [--seconds S] [--out DIR]\n\n"
    "Runs the main job: plays a lesson headless (by default the first 17-tine song, in preview,\n"
    "for one pass), records it through the audio recorder on the listener, writes the WAV file\n"
    "into the output folder and shares it (prints its path).\n\n"
    "  --song NAME|INDEX  a song of the lesson by file stem (frere_jacques) or index\n"
    "  --preview on|off   the player plays each note when its marker arrives (default on)\n"
    "  --wait-user on|off the song waits at each arrival until a tine is played (default off)\n"
    "  --taps LIST        taps TIME:TINE,... (seconds of game time, tab numbers)\n"
    "  --script FILE      taps from a file, one TIME:TINE a line, # comments\n"
    "  --tap-on-arrival   tap each tine when its marker arrives\n"
    "  --seconds S        run S seconds of game time instead of one pass\n"
    "  --out DIR          where the WAV goes (default: recordings/ in the app's data folder)\n";

// A usage error, reported on one line with exit code 2.
struct UsageError {
  std::string message;
};

bool parseOnOff(const std::string& v, bool& out) {
  if (v == "on" || v == "off") {
    out = v == "on";
    return true;
  }
  return false;
}

struct Options {
  LessonOptions lesson;
  std::string script;
  std::optional<std::filesystem::path> out;
};

Options parseArgs(std::span<const std::string> args) {
  Options o;
  o.lesson.preview = true;
  auto value = [&](std::size_t& i) -> const std::string& {
    if (i + 1 >= args.size())
      throw UsageError{args[i] + " needs a value"};
    return args[++i];
  };
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a == "--song") {
      o.lesson.song = value(i);
    } else if (a == "--preview" || a == "--wait-user") {
      const std::string& v = value(i);
      if (!parseOnOff(v, a == "--preview" ? o.lesson.preview : o.lesson.waitUser))
        throw UsageError{a + " must be on or off, not '" + v + "'"};
    } else if (a == "--taps") {
      if (std::string why = parseTapList(value(i), o.lesson.taps); !why.empty())
        throw UsageError{"--taps: " + why};
    } else if (a == "--script") {
      o.script = value(i);
    } else if (a == "--tap-on-arrival") {
      o.lesson.tapOnArrival = true;
    } else if (a == "--seconds") {
      const std::string& v = value(i);
      char* end = nullptr;
      o.lesson.seconds = std::strtod(v.c_str(), &end);
      if (v.empty() || *end != '\0' || !(o.lesson.seconds > 0))
        throw UsageError{"--seconds needs a positive number, not '" + v + "'"};
      o.lesson.onePass = false;
    } else if (a == "--out") {
      o.out = value(i);
    } else {
      throw UsageError{"unknown option '" + a + "'"};
    }
  }
  return o;
}

// The recording of one lesson: started before the first frame, stopped after the ring-out,
// then written by a worker and shared.
struct Take {
  AudioRecorder* recorder = nullptr;
  const OfflineDevice* device = nullptr;
  std::int64_t firstFrame = 0;
  std::int64_t frames = 0;
  std::string path;
  bool finished = false;
  bool written = false;
};

int runMainJob(std::span<const std::string> args) {
  for (const auto& a : args)
    if (a == "--help" || a == "-h") {
      std::printf("%s", kUsage);
      return kExitOk;
    }
  Options o;
  try {
    o = parseArgs(args);
    if (std::string error; !o.script.empty() && !readTapScript(o.script, o.lesson.taps, error))
      throw std::runtime_error(error);
  } catch (const UsageError& e) {
    std::fprintf(stderr, "kalimba: %s\n", e.message.c_str());
    return kExitUsage;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "kalimba: %s\n", e.what());
    return kExitFailed;
  }
  if (o.lesson.song.empty())
    o.lesson.song = "frere_jacques";

  Take take;
  o.lesson.onLoaded = [&](World& world) {
    auto device = std::make_unique<OfflineDevice>();
    take.device = device.get();
    AudioSystem::Of(world).setDevice(std::move(device));
    // Frames are stepped headless, but the file is named after the user's wall-clock time.
    if (auto* fixed = dynamic_cast<FixedStepClock*>(&world.clock()))
      fixed->setLocalTime(SystemClock().localNow());
    Listener* listener = AudioSystem::Of(world).listener();
    if (!listener)
      throw std::runtime_error("the lesson scene has no audio listener to record");
    take.recorder = &listener->object().addComponent<AudioRecorder>();
    if (o.out) {
      take.recorder->MOutputDir.m_root = DataPath::Root::Absolute;
      take.recorder->MOutputDir.m_leaf = std::filesystem::absolute(*o.out).string();
    } else {
      take.recorder->MOutputDir.m_root = DataPath::Root::PersistentData;
      take.recorder->MOutputDir.m_leaf = "recordings";
    }
    take.recorder->setWrittenCallback([&take](const std::string& path, bool written) {
      take.finished = true;
      take.written = written;
      take.path = path;
    });
    if (!take.recorder->BeginRecording())
      throw std::runtime_error("could not start recording into " +
                               take.recorder->MOutputDir.GetFullPath());
    take.firstFrame = take.device->framesRendered();
  };
  o.lesson.beforeEnd = [&](World& world) {
    take.recorder->EndRecording();
    take.frames = take.device->framesRendered() - take.firstFrame;
    // The hand-over waits for the audio thread's block boundary, then a worker writes the file.
    for (int frames = 0; !take.finished && frames < 1000000; ++frames)
      world.step();
    world.step(); // delivers the share request: the path is printed
  };
  ProgressBar bar("kalimba");
  o.lesson.progress = [&bar](double done) { bar.update(done); };

  LessonResult result;
  try {
    result = runLesson(o.lesson);
  } catch (const LessonUsageError& e) {
    std::fprintf(stderr, "kalimba: %s\n", e.what());
    return kExitUsage;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "kalimba: %s\n", e.what());
    return kExitFailed;
  }
  bar.finish();
  if (!take.written) {
    std::fprintf(stderr, "kalimba: the recording could not be written%s%s\n",
                 take.path.empty() ? "" : ": ", take.path.c_str());
    return kExitFailed;
  }
  std::printf("song %s (%s), %d tines, %s%s\n", result.song.c_str(), result.title.c_str(),
              result.tines, o.lesson.preview ? "preview" : "no preview",
              o.lesson.waitUser ? ", wait-for-user" : "");
  for (const LessonNote& n : result.notes)
    std::printf("note %.6f s  tine %d  %s\n", n.gameTime, n.tine + 1, n.note.c_str());
  std::printf("recorded %lld frames (%.3f s at 48000 Hz) into %s\n",
              static_cast<long long>(take.frames), static_cast<double>(take.frames) / 48000.0,
              take.path.c_str());
  return kExitOk;
}

const CommandRegistration registration{{"", "the main job: a lesson rendered to a WAV", &runMainJob}};

} // namespace

} // namespace kalimba::host
