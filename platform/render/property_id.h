#pragma once

#include <cstdint>
#include <string_view>

namespace kalimba {

// The id of a material property name ("_Color"): the same name always gives the same id, in every
// world of the process. Look ids up once (at creation) and keep them; the lookup may allocate.
std::int32_t PropertyId(std::string_view name);

} // namespace kalimba
