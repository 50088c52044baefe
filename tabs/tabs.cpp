#include "tabs/tabs.h"

#include <algorithm>
#include <string>

#include "platform/data/asset_types.h"
#include "platform/data/data_error.h"
#include "platform/data/record_types.h"

namespace kalimba {

namespace {

// The checks reading the fields cannot make: totalNotes picks the instrument model. Tab numbers
// have no upper bound: they wrap around the model's tines. The player's offset may lower them,
// but not below 1 - kLargestOffset. Throws DataError naming the field; the asset store adds the
// file.
void checkSong(const Tabs& song) {
  const auto& models = Tabs::kModelTines;
  if (std::find(models.begin(), models.end(), song.totalNotes) == models.end()) {
    std::string counts;
    for (std::size_t i = 0; i < models.size(); ++i)
      counts += (i == 0 ? "" : i + 1 == models.size() ? " or " : ", ") + std::to_string(models[i]);
    throw DataError({"", "", "Tabs.totalNotes"}, "expected the tine count of a model (" + counts +
                                                     "), got " + std::to_string(song.totalNotes));
  }
  for (std::size_t s = 0; s < song.tabs.size(); ++s) {
    const auto& numbers = song.tabs[s].TabNumsInts;
    // A step's markers start one after another: a chord larger than the model keeps the song
    // busy for a time that grows with its square.
    if (numbers.size() > static_cast<std::size_t>(song.totalNotes))
      throw DataError({"", "", "Tabs.tabs[" + std::to_string(s) + "].TabNumsInts"},
                      "a chord of " + std::to_string(numbers.size()) + " numbers is larger than " +
                          std::to_string(song.totalNotes) + ", the tines of the song's model");
    for (std::size_t i = 0; i < numbers.size(); ++i)
      if (numbers[i] < 1 - Tabs::kLargestOffset)
        throw DataError(
            {"", "", "Tabs.tabs[" + std::to_string(s) + "].TabNumsInts[" + std::to_string(i) + "]"},
            "tab number " + std::to_string(numbers[i]) +
                " addresses no tine: numbers are at least 1 - the player's offset, "
                "which is at most " +
                std::to_string(Tabs::kLargestOffset));
  }
}

} // namespace

double Tabs::passLength(float noteScale) const {
  double total = 0;
  for (const TabInfo& s : tabs)
    if (!s.skip)
      total += s.useTime ? double(s.time * noteScale) : double(timeStep());
  return total;
}

void Tabs::registerType() {
  RecordTypes::add<TabInfo>("TabInfo")
      .field("TabNumsInts", &TabInfo::TabNumsInts)
      .field("skip", &TabInfo::skip)
      .field("time", &TabInfo::time)
      .field("useTime", &TabInfo::useTime);
  AssetTypes::add<Tabs>("Tabs", checkSong)
      .field("Name", &Tabs::Name)
      .field("time", &Tabs::time)
      .field("repeats", &Tabs::repeats)
      .field("tempo", &Tabs::tempo)
      .field("tabs", &Tabs::tabs)
      .field("totalNotes", &Tabs::totalNotes)
      .field("tactHits", &Tabs::tactHits)
      .field("totalTacts", &Tabs::totalTacts)
      .field("activeTact", &Tabs::activeTact)
      .field("activeStep", &Tabs::activeStep)
      .field("tuning", &Tabs::tuning)
      .field("beatsPerBar", &Tabs::beatsPerBar);
}

} // namespace kalimba
