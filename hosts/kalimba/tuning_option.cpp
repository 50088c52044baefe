/*
 * Registers --tuning, turning the exception from Tuning::Parse into the refusal text custom()
 * expects. `target` is captured by reference and must outlive parsing.
 */
#include "hosts/kalimba/tuning_option.h"

#include <stdexcept>
#include <string>

namespace kalimba::host {

void addTuningOption(OptionParser& parser, std::optional<Tuning>& target) {
  parser.custom("--tuning", [&target](const std::string& value) -> std::string {
    try {
      target = Tuning::Parse(value);
    } catch (const std::invalid_argument& e) {
      return e.what();
    }
    return {};
  });
}

} // namespace kalimba::host
