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
#include "hosts/session/session.h"
#include "platform/core/clock.h"
#include "recording/data_path.h"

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

  RecordedMix take;
  std::int64_t firstFrame = 0, frames = 0;
  o.lesson.onLoaded = [&](HeadlessSession& session) {
    // Frames are stepped headless, but the file is named after the user's wall-clock time.
    session.clock().setLocalTime(SystemClock().localNow());
    DataPath folder;
    if (o.out) {
      folder.m_root = DataPath::Root::Absolute;
      folder.m_leaf = std::filesystem::absolute(*o.out).string();
    } else {
      folder.m_root = DataPath::Root::PersistentData;
      folder.m_leaf = "recordings";
    }
    session.recordMixInto(folder);
    firstFrame = session.framesMixed();
  };
  o.lesson.beforeEnd = [&](HeadlessSession& session) {
    frames = session.framesMixed() - firstFrame;
    take = session.endRecording();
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
              static_cast<long long>(frames), static_cast<double>(frames) / 48000.0,
              take.path.c_str());
  return kExitOk;
}

const CommandRegistration registration{{"", "the main job: a lesson rendered to a WAV", &runMainJob}};

} // namespace

} // namespace kalimba::host
