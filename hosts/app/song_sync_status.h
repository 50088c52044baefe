#pragma once

#include <string>

namespace kalimba::app {

// The state of the songs' sync in a few words for the screen ("Songs synced", ...), kept with the
// world: the host sets it from its sync runner, home's account slot shows it. Empty while nobody
// is signed in. Main thread.
struct SongSyncStatus {
  std::string text;
};

} // namespace kalimba::app
