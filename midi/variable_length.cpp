/*
 * Converts between integers and variable-length bytes, building the groups low end first and
 * returning them reversed.
 */
#include "midi/variable_length.h"

#include <cassert>
#include <limits>
#include <stdexcept>

namespace kalimba {

std::vector<std::uint8_t> VariableLength::ConvertToVariableLength(std::int64_t value) {
  assert(value >= 0);
  auto v = static_cast<std::uint64_t>(value);
  // Ten groups of 7 bits cover 64 bits.
  std::uint8_t groups[10];
  std::size_t count = 0;
  groups[count++] = static_cast<std::uint8_t>(v & 0x7F);
  while ((v >> 7) != 0) {
    v >>= 7;
    groups[count++] = static_cast<std::uint8_t>((v & 0x7F) | 0x80);
  }
  // Skips the unused tail: 200 fills groups with 48 81 (hex), so the result starts at reverse
  // offset 8 and reads 81 48.
  return std::vector<std::uint8_t>(std::rbegin(groups) + static_cast<std::ptrdiff_t>(10 - count),
                                   std::rend(groups));
}

std::int64_t VariableLength::ConvertToLong(std::span<const std::uint8_t> bytes) {
  constexpr auto limit = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
  std::uint64_t result = 0;
  for (const auto b : bytes) {
    // Checked before the shift, so the next 7 bits cannot push result past the signed limit.
    if (result > (limit >> 7))
      throw std::overflow_error("Variable-length value does not fit in 64 bits!");
    result = (result << 7) | (b & 0x7Fu);
  }
  return static_cast<std::int64_t>(result);
}

} // namespace kalimba
