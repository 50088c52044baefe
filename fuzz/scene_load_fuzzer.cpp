// Feeds arbitrary text to the scene loader in a fresh world, with every type of the lesson
// scene known and the shipped content beside it. The loader may refuse it only with DataError;
// what it builds must write back out.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz/fuzz_asset_folder.h"
#include "platform/data/assets.h"
#include "platform/data/data_error.h"
#include "platform/data/scene_file.h"
#include "platform/scene/world.h"
#include "tabs/tabs_player_types.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  kalimba::registerTabsPlayerTypes();
  // Shared by every input, as shipped assets are only read: later inputs find them loaded.
  static kalimba::Assets assets(kalimba::fuzz::AssetFolder::instance().path());
  kalimba::WorldOptions options;
  options.workerThreads = 0;
  kalimba::World world(std::move(options));
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  try {
    const auto roots = kalimba::SceneFile::readText(world, assets, text, "fuzz-scene.json");
    kalimba::SceneFile::write(roots, assets, "fuzz-scene.json");
  } catch (const kalimba::DataError&) {
  }
  return 0;
}
