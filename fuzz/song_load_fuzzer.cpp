// Feeds arbitrary bytes to the asset store as a tab song file. The store may refuse them only
// with DataError; a song it loads must save and load again to the same steps.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

#include "fuzz/fuzz_asset_folder.h"
#include "platform/data/assets.h"
#include "platform/data/data_error.h"
#include "tabs/note_recorder.h"
#include "tabs/tabs.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  kalimba::registerTabsTypes();
  auto& folder = kalimba::fuzz::AssetFolder::instance();
  const std::string path = folder.write("fuzz-song.json", data, size);
  std::shared_ptr<kalimba::Tabs> song;
  {
    kalimba::Assets assets(folder.path());
    try {
      song = assets.load<kalimba::Tabs>(path);
    } catch (const kalimba::DataError&) {
      return 0;
    }
    assets.save(*song);
  }
  kalimba::Assets assets(folder.path());
  const auto again = assets.load<kalimba::Tabs>(path);
  if (kalimba::textForm(again->tabs) != kalimba::textForm(song->tabs) ||
      again->totalNotes != song->totalNotes || again->Name != song->Name)
    std::abort();
  return 0;
}
