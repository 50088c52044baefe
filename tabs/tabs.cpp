#include "tabs/tabs.h"

#include "platform/data/asset_types.h"
#include "platform/data/record_types.h"

namespace kalimba {

void Tabs::registerType() {
  RecordTypes::add<TabInfo>("TabInfo")
      .field("TabNumsInts", &TabInfo::TabNumsInts)
      .field("skip", &TabInfo::skip)
      .field("time", &TabInfo::time)
      .field("useTime", &TabInfo::useTime);
  AssetTypes::add<Tabs>("Tabs")
      .field("Name", &Tabs::Name)
      .field("time", &Tabs::time)
      .field("repeats", &Tabs::repeats)
      .field("tempo", &Tabs::tempo)
      .field("tabs", &Tabs::tabs)
      .field("totalNotes", &Tabs::totalNotes)
      .field("tactHits", &Tabs::tactHits)
      .field("totalTacts", &Tabs::totalTacts)
      .field("activeTact", &Tabs::activeTact)
      .field("activeStep", &Tabs::activeStep);
}

} // namespace kalimba
