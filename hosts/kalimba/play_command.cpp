#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "hosts/kalimba/command.h"
#include "hosts/kalimba/taps.h"
#include "hosts/session/session.h"
#include "instrument/note_behaviour.h"
#include "instrument/note_controller.h"
#include "platform/scene/world.h"

namespace kalimba::host {

namespace {

constexpr const char* kUsage =
    "usage: kalimba play [--model 11|15|17] [--gesture press|swipe|hybrid] [--raycast]\n"
    "                    [--taps LIST] [--script FILE] [--json] [--wav FILE]\n\n"
    "Loads an instrument model and plays a scripted performance on it, headless: each tap is a\n"
    "touch that lands on a tine and lifts a few frames later (a quick downward stroke in swipe\n"
    "mode). Prints every note that sounded: its time, tine, note and strength.\n\n"
    "options:\n"
    "  --model N      the model with N tines (default 17)\n"
    "  --gesture G    when a touch starts a note: press (default), swipe or hybrid\n"
    "  --raycast      route touches by rays through generated proxies instead of rectangles\n"
    "  --taps LIST    taps as TIME:TINE pairs separated by commas, e.g. \"0:1,0.5:3,1:5\";\n"
    "                 TIME in seconds, TINE the tab number (1 is the middle tine)\n"
    "  --script FILE  more taps, one \"TIME TINE\" (or TIME:TINE) a line; # starts a comment\n"
    "  --json         print the notes as one JSON object\n"
    "  --wav FILE     record the mix into a WAV file (its path is printed when written)\n"
    "  --help         show this text\n";

// Notes sound on this long after the last tap.
constexpr double kTailSeconds = 0.5;

struct Played {
  double time;
  int tine; // tab number
  std::string note;
  float strength;
};

struct Options {
  int model = 17;
  GestureType gesture = GestureType::PRESS;
  bool raycast = false;
  bool json = false;
  std::vector<Tap> taps;
  std::string script;
  std::string wav;
};

// A usage error, reported on one line with exit code 2.
struct UsageError {
  std::string message;
};

bool parseInt(const std::string& text, int& out) {
  char* end = nullptr;
  const long v = std::strtol(text.c_str(), &end, 10);
  if (text.empty() || !end || *end != '\0' || v < -1000000 || v > 1000000)
    return false;
  out = static_cast<int>(v);
  return true;
}

Options parseArgs(std::span<const std::string> args) {
  Options o;
  auto value = [&](std::size_t& i) -> const std::string& {
    if (i + 1 >= args.size())
      throw UsageError{args[i] + " needs a value"};
    return args[++i];
  };
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a == "--model") {
      const std::string& v = value(i);
      if (!parseInt(v, o.model) || (o.model != 11 && o.model != 15 && o.model != 17))
        throw UsageError{"--model must be 11, 15 or 17, not '" + v + "'"};
    } else if (a == "--gesture") {
      const std::string& v = value(i);
      if (v == "press")
        o.gesture = GestureType::PRESS;
      else if (v == "swipe")
        o.gesture = GestureType::SWIPE;
      else if (v == "hybrid")
        o.gesture = GestureType::HYBRID;
      else
        throw UsageError{"--gesture must be press, swipe or hybrid, not '" + v + "'"};
    } else if (a == "--raycast") {
      o.raycast = true;
    } else if (a == "--json") {
      o.json = true;
    } else if (a == "--taps") {
      if (std::string why = parseTapList(value(i), o.taps); !why.empty())
        throw UsageError{"--taps: " + why};
    } else if (a == "--script") {
      o.script = value(i);
    } else if (a == "--wav") {
      o.wav = value(i);
    } else {
      throw UsageError{"unknown option '" + a + "'"};
    }
  }
  return o;
}

const char* gestureName(GestureType g) {
  switch (g) {
  case GestureType::PRESS:
    return "press";
  case GestureType::SWIPE:
    return "swipe";
  case GestureType::HYBRID:
    return "hybrid";
  }
  return "?";
}

std::vector<Played> perform(const Options& o, const std::vector<Tap>& taps) {
  HeadlessSession session;
  NoteController& controller = session.loadModel(o.model, [&](NoteController& model) {
    model.m_GestureType = o.gesture;
    if (o.raycast) {
      model.UseRaycast = true;
      model.ProxyBehaviours();
    }
  });
  // The written file's path is shared (printed); with --json it goes to stderr, apart from the
  // data.
  session.shareTo(o.json ? std::cerr : std::cout);
  if (!o.wav.empty())
    session.recordMix(o.wav);

  double lastTime = 0;
  for (const Tap& tap : taps) {
    const std::uint64_t frame = session.frameAt(tap.time);
    if (o.gesture == GestureType::SWIPE)
      session.swipe(frame, controller, tap.tine - 1);
    else
      session.tap(frame, controller, tap.tine - 1);
    lastTime = std::max(lastTime, tap.time);
  }

  std::vector<Played> played;
  const auto tines = controller.Behaviours();
  NoteController::OnNotePlayed()->add([&](int index) {
    const NoteBehaviour* tine = tines[static_cast<std::size_t>(index)].get();
    const auto& notes = controller.noteList->notes;
    const std::string note = static_cast<std::size_t>(index) < notes.size() && notes[index]
                                 ? notes[static_cast<std::size_t>(index)]->note
                                 : std::string();
    played.push_back({session.world().time().time, index + 1, note, tine->strength()});
  });
  session.runUntil(lastTime);
  session.ringOut(kTailSeconds);
  if (!o.wav.empty() && !session.endRecording().written)
    throw std::runtime_error("could not write '" + o.wav + "'");
  return played;
}

void printText(const std::vector<Played>& played) {
  for (const Played& p : played)
    std::printf("%.3f s  tine %d  %s  strength %.2f\n", p.time, p.tine, p.note.c_str(),
                static_cast<double>(p.strength));
}

void printJson(const Options& o, const std::vector<Played>& played) {
  std::printf("{\"model\": %d, \"gesture\": \"%s\", \"routing\": \"%s\", \"notes\": [", o.model,
              gestureName(o.gesture), o.raycast ? "ray" : "rectangle");
  for (std::size_t i = 0; i < played.size(); ++i) {
    const Played& p = played[i];
    std::printf("%s\n  {\"time\": %.6f, \"tine\": %d, \"note\": \"%s\", \"strength\": %.4f}",
                i == 0 ? "" : ",", p.time, p.tine, p.note.c_str(), static_cast<double>(p.strength));
  }
  std::printf("%s]}\n", played.empty() ? "" : "\n");
}

int runPlay(std::span<const std::string> args) {
  for (const auto& a : args)
    if (a == "--help" || a == "-h") {
      std::printf("%s", kUsage);
      return kExitOk;
    }
  Options o;
  try {
    o = parseArgs(args);
  } catch (const UsageError& e) {
    std::fprintf(stderr, "kalimba play: %s\n", e.message.c_str());
    return kExitUsage;
  }
  std::vector<Tap> taps = o.taps;
  if (!o.script.empty()) {
    std::string error;
    if (!readTapScript(o.script, taps, error)) {
      std::fprintf(stderr, "kalimba play: %s\n", error.c_str());
      return kExitFailed;
    }
  }
  if (taps.empty()) {
    std::fprintf(stderr, "kalimba play: nothing to play: give --taps or --script (see --help)\n");
    return kExitUsage;
  }
  for (const Tap& tap : taps)
    if (tap.tine > o.model) {
      std::fprintf(stderr, "kalimba play: tine %d is not on the %d-tine model\n", tap.tine,
                   o.model);
      return kExitUsage;
    }
  std::stable_sort(taps.begin(), taps.end(),
                   [](const Tap& a, const Tap& b) { return a.time < b.time; });

  std::vector<Played> played;
  try {
    played = perform(o, taps);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "kalimba play: %s\n", e.what());
    return kExitFailed;
  }
  if (o.json)
    printJson(o, played);
  else
    printText(played);
  return kExitOk;
}

const CommandRegistration registration{
    {"play", "play a scripted performance on a model", &runPlay}};

} // namespace

} // namespace kalimba::host
