#pragma once

#include <cstdint>
#include <filesystem>
#include <stdexcept>
#include <string>

namespace kalimba {

// The most a script, song or other text file named by the user may hold: far more than any
// real one, far less than a device or a runaway file would feed a reader.
inline constexpr std::uint64_t kInputFileLimit = 16 * 1024 * 1024;

// A file that cannot be read: missing, not allowed, or failing while read. The message says why,
// without the path ("cannot open the file"); the reader puts the path in front.
struct InputFileError : std::runtime_error {
  using std::runtime_error::runtime_error;
};
// There is something at the path, but not an input file: a folder, a FIFO, a device, or a file
// over the limit. A command line that names it names the wrong thing.
struct NotAnInputFile : InputFileError {
  using InputFileError::InputFileError;
};

// Throws NotAnInputFile unless `path` is a regular file of at most `limit` bytes, InputFileError
// when there is nothing to look at. Only looks at the file (stat), so a FIFO or a device is
// refused without being opened.
void checkInputFile(const std::filesystem::path& path, std::uint64_t limit = kInputFileLimit);

// The bytes of the input file at `path`, checked as above. The file is opened without blocking
// and read up to the limit, so a file that grows meanwhile is refused too.
std::string readInputFile(const std::filesystem::path& path, std::uint64_t limit = kInputFileLimit);

} // namespace kalimba
