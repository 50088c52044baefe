/*
 * Turns the text of an input script into a list of timed events, checked strictly so that a typing
 * slip stops the run instead of being skipped. readEventScript loads a file and hands its text to
 * parseEventScript, which works line by line: it sets typed text aside, cuts comments, reads the
 * time, then the fields of the event's kind, and refuses leftovers. The events are sorted by time
 * only after the whole text has parsed, so a script may list them in any order.
 */
#include "hosts/app/event_script.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace kalimba::app {

namespace {

const char* const kKeys[] = {"0",      "1",      "2",        "3",      "4",     "5",    "6",
                             "7",      "8",      "9",        "space",  "shift", "alt",  "escape",
                             "ctrl-a", "ctrl-c", "ctrl-v",   "ctrl-x", "up",    "down", "left",
                             "right",  "pageup", "pagedown", "home",   "end"};

// Leaves `out` untouched when it fails, whether the word is missing, is no number or is not
// finite.
bool finiteNumber(std::istringstream& in, float& out) {
  double v = 0;
  if (!(in >> v) || !std::isfinite(v))
    return false;
  out = static_cast<float>(v);
  return true;
}

} // namespace

std::vector<ScriptEvent> parseEventScript(const std::string& text, const std::string& name) {
  std::vector<ScriptEvent> events;
  std::istringstream lines(text);
  std::string line;
  int number = 0;
  while (std::getline(lines, line)) {
    // Blank and comment lines count too, so the number in an error matches the line in an editor.
    ++number;
    // Typed text is the rest of its line as it stands: a '#' in it is typed too.
    std::string typed;
    {
      std::istringstream words(line);
      std::string time, what;
      // The '#' test keeps a commented-out line such as "#1 text hi" a comment; its first word
      // would otherwise pass for a time.
      if (words >> time >> what && what == "text" && time[0] != '#') {
        // tellg() gives -1 when "text" ended the line, which then means nothing was typed.
        const auto pos = words.tellg();
        const std::size_t at = pos < 0 ? line.size() : static_cast<std::size_t>(pos);
        // Skips just one separator: "1 text  hi" with two spaces types " hi".
        typed = at < line.size() ? line.substr(at + 1) : "";
        // Leaves "1 text" in the line, so neither the comment cut nor the check for extra words
        // below sees what is typed.
        line.erase(at);
      }
    }
    if (const auto hash = line.find('#'); hash != std::string::npos)
      line.erase(hash);
    std::istringstream in(line);
    std::string first;
    if (!(in >> first))
      continue;
    const auto fail = [&](const std::string& why) {
      throw std::runtime_error(name + ":" + std::to_string(number) + ": " + why);
    };
    ScriptEvent e;
    try {
      std::size_t used = 0;
      // stod stops at the first character it can't use: "1.5s" gives 1.5 with `used` 3 of 4, and
      // is refused. It throws only kinds of logic_error, while fail() throws a runtime_error,
      // which passes the catch below.
      e.time = std::stod(first, &used);
      if (used != first.size() || !std::isfinite(e.time) || e.time < 0 || e.time > 3600)
        fail("the time must be a number of seconds from 0 to 3600");
    } catch (const std::logic_error&) {
      fail("the time must be a number of seconds from 0 to 3600");
    }
    std::string what, action;
    in >> what;
    if (what == "text") {
      e.kind = ScriptEvent::Kind::Text;
      e.key = typed;
      if (typed.empty())
        fail("text needs the text to type after one space");
    } else if (what == "wheel") {
      e.kind = ScriptEvent::Kind::Wheel;
      if (!finiteNumber(in, e.y) || std::abs(e.y) > 100)
        fail("wheel needs a number of notches from -100 to 100");
    } else if (what == "resize") {
      e.kind = ScriptEvent::Kind::Resize;
      if (!finiteNumber(in, e.x) || !finiteNumber(in, e.y) || e.x < 1 || e.y < 1 || e.x > 8192 ||
          e.y > 8192)
        fail("resize needs a width and a height from 1 to 8192");
    } else if (what == "mouse" || what == "finger" || what == "key") {
      in >> action;
      // The index follows the order down, move, up of the Mouse and Finger kinds in
      // ScriptEvent::Kind, which the casts below rely on: "finger up" is FingerDown + 2, FingerUp.
      // Reordering the enum breaks this.
      const int index = action == "down" ? 0 : action == "move" ? 1 : action == "up" ? 2 : -1;
      if (index < 0 || (what == "key" && index == 1))
        fail("unknown action '" + action + "' for " + what);
      if (what == "key") {
        e.kind = index == 0 ? ScriptEvent::Kind::KeyDown : ScriptEvent::Kind::KeyUp;
        in >> e.key;
        // A missing key leaves the string empty, which is not in the list and so fails here as
        // well.
        if (std::find(std::begin(kKeys), std::end(kKeys), e.key) == std::end(kKeys))
          fail("unknown key '" + e.key + "'");
      } else {
        if (what == "finger") {
          e.kind = static_cast<ScriptEvent::Kind>(static_cast<int>(ScriptEvent::Kind::FingerDown) +
                                                  index);
          if (!(in >> e.finger) || e.finger < 0)
            fail("a finger needs an id of 0 or more");
        } else {
          e.kind = static_cast<ScriptEvent::Kind>(index);
        }
        if (!finiteNumber(in, e.x) || !finiteNumber(in, e.y))
          fail(what + " needs X and Y in pixels");
        if (what == "mouse") {
          std::string flag;
          if (in >> flag) {
            if (flag != "touch")
              fail("unknown word '" + flag + "'");
            e.fromTouch = true;
          }
        }
      }
    } else {
      fail("unknown event '" + what + "' (mouse, finger, key, text, wheel or resize)");
    }
    if (std::string extra; in >> extra)
      fail("unexpected '" + extra + "'");
    events.push_back(std::move(e));
  }
  // Stable, so a press and a release given the same time stay in the order written.
  std::stable_sort(events.begin(), events.end(),
                   [](const ScriptEvent& a, const ScriptEvent& b) { return a.time < b.time; });
  return events;
}

std::vector<ScriptEvent> readEventScript(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in)
    throw std::runtime_error("cannot read the script " + file.string());
  std::ostringstream text;
  text << in.rdbuf();
  return parseEventScript(text.str(), file.string());
}

} // namespace kalimba::app
