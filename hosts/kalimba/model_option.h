#pragma once

#include <optional>
#include <string>

#include "hosts/session/option_parser.h"

namespace kalimba::host {

// An option naming an instrument model by its tine count, one of the models that exist.
void addModelOption(OptionParser& parser, std::string name, int& target);
void addModelOption(OptionParser& parser, std::string name, std::optional<int>& target);

} // namespace kalimba::host
