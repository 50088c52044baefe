#pragma once

#include <filesystem>
#include <string>

namespace kalimba::host {

// Why a file cannot be written where the user asked, told before any work that would be lost:
// its folder must exist and be a folder this process may write into, and the file itself must not
// be a folder. Empty when it can be written.
std::string outputProblem(const std::filesystem::path& file);

} // namespace kalimba::host
