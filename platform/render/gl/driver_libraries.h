#pragma once

#include <string>
#include <vector>

namespace kalimba {

// The shared libraries loaded into the process now, by path, sorted.
std::vector<std::string> loadedLibraries();

// Keeps loaded, for the process's life, every library loaded since `before` was taken: what opening
// a GL display brought in (the driver and its own libraries). Closing the display then stops the
// driver's threads without unloading it: an unloaded driver's per-process state could no longer be
// told apart from a leak of ours, and the next display would load it all again.
void keepLoadedSince(const std::vector<std::string>& before);

} // namespace kalimba
