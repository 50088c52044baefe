#pragma once

#include <functional>
#include <string>

namespace kalimba::app {

// A host's way of handing a take to the user as a download (world state; empty where the host
// has none, and the recordings screen then offers none). `save` starts the download of the file
// at `path` and returns the one line that says why it could not, or nothing.
struct RecordingDownload {
  std::function<std::string(const std::string& path)> save;
};

} // namespace kalimba::app
