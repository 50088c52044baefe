// Feeds arbitrary text to the tab songs' text form (`kalimba tabs make --text`). It may refuse a
// piece only with TabFormatError; what it accepts must print back and read again to the same
// steps.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "tabs/note_recorder.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  std::vector<kalimba::TabInfo> steps;
  try {
    kalimba::appendTextForm(text, steps);
  } catch (const kalimba::TabFormatError& e) {
    if (e.step() != steps.size())
      std::abort();
    return 0;
  }
  const std::string printed = kalimba::textForm(steps);
  std::vector<kalimba::TabInfo> again;
  kalimba::appendTextForm(printed, again);
  if (again.size() != steps.size())
    std::abort();
  for (std::size_t i = 0; i < steps.size(); ++i)
    if (again[i].TabNumsInts != steps[i].TabNumsInts)
      std::abort();
  return 0;
}
