#include "platform/core/float_text.h"

#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <version>

namespace kalimba {

std::string shortestText(float value) {
  char text[32];
#ifdef __cpp_lib_to_chars
  const auto written = std::to_chars(text, text + sizeof text, value);
  return std::string(text, written.ptr);
#else
  // A library without floating-point to_chars (the browser build's): the fewest significant
  // digits that read back as the float are the same digits.
  for (int digits = 1; digits < 9; ++digits) {
    std::snprintf(text, sizeof text, "%.*g", digits, static_cast<double>(value));
    if (std::strtof(text, nullptr) == value)
      return text;
  }
  std::snprintf(text, sizeof text, "%.9g", static_cast<double>(value));
  return text;
#endif
}

} // namespace kalimba
