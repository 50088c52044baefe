#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace kalimba {

// The variable-length quantity of MIDI files: 7 bits a byte, most significant group first, bit 7
// set on every byte but the last. No limit of four bytes.
class VariableLength {
public:
  // `value` must not be negative (callers pass lengths).
  static std::vector<std::uint8_t> ConvertToVariableLength(std::int64_t value);

  // Folds every byte, continuation bits or not. Throws std::overflow_error when the value does
  // not fit in a signed 64-bit integer.
  static std::int64_t ConvertToLong(std::span<const std::uint8_t> bytes);
};

} // namespace kalimba
