/*
 * Turns tap text from an option value or a script file into Tap entries appended to a caller's
 * list. Both readers split their input and pass each piece to parseTap, which answers with an
 * empty string or the reason for refusal. They stop at the first bad piece, and the taps appended
 * before it stay in the list.
 */
#include "hosts/kalimba/taps.h"

#include <algorithm>
#include <optional>
#include <sstream>

#include <fmt/format.h>

#include "hosts/session/option_parser.h"
#include "platform/io/input_file.h"

namespace kalimba::host {

namespace {

std::string tooMany() {
  return fmt::format("more than {} taps", kMaxTaps);
}

} // namespace

std::string parseTap(const std::string& text, Tap& tap) {
  std::string spaced = text;
  // "1.5:3" becomes "1.5 3", so both spellings share one path; "1:2:3" yields a third word and is
  // refused below.
  std::replace(spaced.begin(), spaced.end(), ':', ' ');
  std::istringstream in(spaced);
  std::string time, tine, extra;
  if (!(in >> time >> tine) || (in >> extra))
    return "expected TIME:TINE, got '" + text + "'";
  const std::optional<double> seconds = readNumber(time, kTapSeconds);
  if (!seconds)
    return "tap time '" + time + "' is not " + describe(kTapSeconds);
  const std::optional<int> tab = readWholeNumber(tine, kTabNumber);
  if (!tab)
    return fmt::format("tine '{}' is not a tab number from {} to {}", tine, kTabNumber.min,
                       kTabNumber.max);
  // Written only after both parts passed, so a refused text leaves `tap` as it was.
  tap.time = *seconds;
  tap.tine = *tab;
  return {};
}

std::string parseTapList(const std::string& list, std::vector<Tap>& taps) {
  if (list.empty())
    return "expected TIME:TINE, got ''";
  std::istringstream in(list);
  std::string item;
  // An empty item between commas is refused by parseTap, but getline yields none after a trailing
  // comma, so "1:2," is one tap.
  while (std::getline(in, item, ',')) {
    Tap tap;
    if (std::string why = parseTap(item, tap); !why.empty())
      return why;
    // Counts the taps already in the list too, so several sources filling one list share the
    // limit.
    if (taps.size() == kMaxTaps)
      return tooMany();
    taps.push_back(tap);
  }
  return {};
}

bool readTapScript(const std::string& path, std::vector<Tap>& taps, std::string& error) {
  std::string text;
  try {
    text = readInputFile(path);
  } catch (const NotAnInputFile& e) {
    throw UsageError("--script '" + path + "' " + e.what());
  } catch (const InputFileError& e) {
    error = "cannot read script '" + path + "': " + e.what();
    return false;
  }
  std::istringstream in(text);
  std::string line;
  for (int number = 1; std::getline(in, line); ++number) {
    // Cutting at the hash lets a comment follow a tap; a line left blank is skipped yet still
    // counted, keeping error line numbers right.
    if (const auto hash = line.find('#'); hash != std::string::npos)
      line.erase(hash);
    if (line.find_first_not_of(" \t\r") == std::string::npos)
      continue;
    Tap tap;
    std::string why = parseTap(line, tap);
    if (why.empty() && taps.size() == kMaxTaps)
      why = tooMany();
    if (!why.empty()) {
      error = path + ":" + std::to_string(number) + ": " + why;
      return false;
    }
    taps.push_back(tap);
  }
  return true;
}

} // namespace kalimba::host
