#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace kalimba::host {

// A scripted tap: a touch that lands on a tine at a game time and lifts a few frames later.
struct Tap {
  double time = 0;
  int tine = 0; // tab number, 1-based (1 is the middle tine)
};

// The most taps a command plays, from the command line and a script together: far more than an
// hour's performance, and few enough that the touches of taps landing on one frame stay cheap.
inline constexpr std::size_t kMaxTaps = 10000;

// "TIME:TINE" (or "TIME TINE") into `tap`; an empty string when it parsed, else why not.
std::string parseTap(const std::string& text, Tap& tap);
// "TIME:TINE,TIME:TINE,..." appended to `taps`; an empty string, or why the first bad one is
// (also when `taps` would hold more than kMaxTaps).
std::string parseTapList(const std::string& list, std::vector<Tap>& taps);
// One TIME:TINE a line, # comments; false with "FILE:LINE: why" (or why the file cannot be read)
// in `error`, also for the tap past kMaxTaps. Throws UsageError when the path names a folder, a
// FIFO, a device or a file over the input file limit.
bool readTapScript(const std::string& path, std::vector<Tap>& taps, std::string& error);

} // namespace kalimba::host
