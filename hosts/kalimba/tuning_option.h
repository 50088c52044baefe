#pragma once

#include <optional>

#include "hosts/session/option_parser.h"
#include "instrument/tuning.h"

namespace kalimba::host {

// --tuning c-major|g-major|a-minor-pentatonic|NOTES, NOTES a list of note names separated by
// commas ("G3,A3,B3,..."), lowest tab first.
void addTuningOption(OptionParser& parser, std::optional<Tuning>& target);

// Without --tuning, the tuning kept in the app's settings (in the data folder) when one other
// than C major is kept there, so the command line plays what the app plays; after parsing.
void useKeptTuning(std::optional<Tuning>& target);

} // namespace kalimba::host
