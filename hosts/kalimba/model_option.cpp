/*
 * Offers the instrument models as a choice among the tine counts in Tabs::kModelTines, with the
 * same list for a plain int and for an optional.
 */
#include "hosts/kalimba/model_option.h"

#include <utility>
#include <vector>

#include "tabs/tabs.h"

namespace kalimba::host {

namespace {

// T is built from the count, so one body serves both overloads: 17 gives the pair "17" and T(17).
template <class T> std::vector<std::pair<std::string, T>> modelChoices() {
  std::vector<std::pair<std::string, T>> choices;
  for (const std::int32_t tines : Tabs::kModelTines)
    choices.emplace_back(std::to_string(tines), T(tines));
  return choices;
}

} // namespace

void addModelOption(OptionParser& parser, std::string name, int& target) {
  parser.choice<int>(std::move(name), target, modelChoices<int>());
}

void addModelOption(OptionParser& parser, std::string name, std::optional<int>& target) {
  parser.choice<std::optional<int>>(std::move(name), target, modelChoices<std::optional<int>>());
}

} // namespace kalimba::host
