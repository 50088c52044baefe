#include "hosts/kalimba/taps.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace kalimba::host {

std::string parseTap(const std::string& text, Tap& tap) {
  std::string spaced = text;
  std::replace(spaced.begin(), spaced.end(), ':', ' ');
  std::istringstream in(spaced);
  std::string time, tine, extra;
  if (!(in >> time >> tine) || (in >> extra))
    return "expected TIME:TINE, got '" + text + "'";
  char* end = nullptr;
  tap.time = std::strtod(time.c_str(), &end);
  if (*end != '\0' || !std::isfinite(tap.time) || tap.time < 0)
    return "tap time '" + time + "' is not a number of seconds (0 or more)";
  const long n = std::strtol(tine.c_str(), &end, 10);
  if (*end != '\0' || n < 1 || n > 1000)
    return "tine '" + tine + "' is not a tab number (1 or more)";
  tap.tine = static_cast<int>(n);
  return {};
}

std::string parseTapList(const std::string& list, std::vector<Tap>& taps) {
  std::istringstream in(list);
  std::string item;
  while (std::getline(in, item, ',')) {
    Tap tap;
    if (std::string why = parseTap(item, tap); !why.empty())
      return why;
    taps.push_back(tap);
  }
  return {};
}

bool readTapScript(const std::string& path, std::vector<Tap>& taps, std::string& error) {
  std::ifstream in(path);
  if (!in) {
    error = "cannot read script '" + path + "'";
    return false;
  }
  std::string line;
  for (int number = 1; std::getline(in, line); ++number) {
    if (const auto hash = line.find('#'); hash != std::string::npos)
      line.erase(hash);
    if (line.find_first_not_of(" \t\r") == std::string::npos)
      continue;
    Tap tap;
    if (std::string why = parseTap(line, tap); !why.empty()) {
      error = path + ":" + std::to_string(number) + ": " + why;
      return false;
    }
    taps.push_back(tap);
  }
  return true;
}

} // namespace kalimba::host
