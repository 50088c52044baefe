#pragma once

#include <filesystem>
#include <string>

namespace kalimba {

// The device gallery of a desktop or headless host: a folder (<data>/gallery), an album a
// subfolder of it. Any thread (the sharing service copies on a worker).
class Gallery {
public:
  // Copies `media` into `folder` (made if missing) under its own file name, or, when that name
  // is taken, under the first free "<stem>_<n><extension>": a copy never replaces a file.
  // Returns the copy's path; throws std::filesystem::filesystem_error when it cannot copy, and
  // leaves no part of a copy that failed.
  static std::filesystem::path copyInto(const std::filesystem::path& media,
                                        const std::filesystem::path& folder);
};

} // namespace kalimba
