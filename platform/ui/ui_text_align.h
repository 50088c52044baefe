#pragma once

#include <cstdint>

namespace kalimba {

// Where a line of text sits on its anchor point: the anchor is its left end, its middle or its
// right end.
enum class UiTextAlign : std::int32_t { Left, Center, Right };

} // namespace kalimba
