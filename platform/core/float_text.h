#pragma once

#include <string>

namespace kalimba {

// The shortest decimal text that reads back as `value` ("0.1", "1e-05", "440"). Any thread.
std::string shortestText(float value);

} // namespace kalimba
