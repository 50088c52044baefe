/*
 * Formats the message of the error and keeps the three numbers for callers that catch it.
 */
#include "platform/io/end_of_data_error.h"

#include <cinttypes>
#include <cstdio>
#include <string>

namespace kalimba {

namespace {

std::string describe(std::uint64_t position, std::uint64_t wanted, std::uint64_t available) {
  // The longest message, with three full 64-bit values, takes 106 characters and so fits. Position
  // 16, 4 wanted and 1 left reads "at 0x00000010: 4 bytes wanted, 1 left".
  char text[128];
  std::snprintf(text, sizeof text,
                "Unexpected end of data at 0x%08" PRIX64 ": %" PRIu64 " bytes wanted, %" PRIu64
                " left",
                position, wanted, available);
  return text;
}

} // namespace

EndOfDataError::EndOfDataError(std::uint64_t position, std::uint64_t wanted,
                               std::uint64_t available)
    : std::runtime_error(describe(position, wanted, available)), position_(position),
      wanted_(wanted), available_(available) {}

} // namespace kalimba
