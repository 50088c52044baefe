#pragma once

#include <optional>

#include "hosts/session/option_parser.h"
#include "instrument/tuning.h"

namespace kalimba::host {

// --tuning c-major|g-major|a-minor-pentatonic|NOTES, NOTES a list of note names separated by
// commas ("G3,A3,B3,..."), lowest tab first.
void addTuningOption(OptionParser& parser, std::optional<Tuning>& target);

} // namespace kalimba::host
