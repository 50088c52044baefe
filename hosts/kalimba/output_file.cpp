/*
 * Finds out whether a file could be written by asking the file system alone, without creating or
 * opening it; the first check that fails gives the answer.
 */
#include "hosts/kalimba/output_file.h"

#include <unistd.h>

#include <system_error>

#include <fmt/format.h>

namespace kalimba::host {

std::string outputProblem(const std::filesystem::path& file) {
  // A bare "out.png" has an empty parent path; made absolute, its parent is the current folder.
  const std::filesystem::path absolute = std::filesystem::absolute(file);
  const std::filesystem::path folder = absolute.parent_path();
  std::error_code error;
  if (std::filesystem::is_directory(absolute, error))
    return "it is a folder";
  // With an error_code, a missing folder comes back as a status instead of an exception.
  const auto status = std::filesystem::status(folder, error);
  if (status.type() == std::filesystem::file_type::not_found)
    return fmt::format("its folder '{}' is missing", folder.string());
  if (status.type() != std::filesystem::file_type::directory)
    return fmt::format("'{}' is not a folder", folder.string());
  // Creating a file in a folder takes both write and search permission on it.
  if (::access(folder.c_str(), W_OK | X_OK) != 0)
    return fmt::format("the folder '{}' is not writable", folder.string());
  return {};
}

} // namespace kalimba::host
