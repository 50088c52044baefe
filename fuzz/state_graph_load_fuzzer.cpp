// Feeds arbitrary bytes to the asset store as a state graph file, with the tab player's action
// types known. The store may refuse them only with DataError.
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz/fuzz_asset_folder.h"
#include "platform/data/assets.h"
#include "platform/data/data_error.h"
#include "platform/state_machine/state_graph.h"
#include "tabs/tabs_player_types.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  kalimba::registerTabsPlayerTypes();
  auto& folder = kalimba::fuzz::AssetFolder::instance();
  const std::string path = folder.write("fuzz-graph.json", data, size);
  kalimba::Assets assets(folder.path());
  try {
    const auto graph = assets.load<kalimba::StateGraph>(path);
    graph->check();
  } catch (const kalimba::DataError&) {
  }
  return 0;
}
