#pragma once

#include <filesystem>
#include <string>

namespace kalimba {

// Hands a file of the page's file system to the user as a download (the browser saves it where
// it saves downloads) under its own name. Returns the one line that says why it could not, or
// nothing. Main thread.
class WebDownload {
public:
  static std::string save(const std::filesystem::path& file);
};

} // namespace kalimba
