#pragma once

#include <cstdint>
#include <vector>

namespace kalimba {

// One step of a tab song: the tines to sound together, by tab number (1-based). Two or more
// numbers make a chord; none is a rest.
struct TabInfo {
  std::vector<std::int32_t> TabNumsInts;
  // The step takes no time: the next step is taken on the player's next check.
  bool skip = false;
  // The step's own length in seconds, used only with useTime (scaled by the player's note scale).
  float time = 0;
  bool useTime = false;
};

} // namespace kalimba
