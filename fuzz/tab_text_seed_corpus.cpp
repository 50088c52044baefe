// Writes the text form of every shipped tab song, one file each, as the tab text fuzzer's seed
// corpus. Usage: tab_text_seed_corpus OUT_FOLDER
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/data/app_folders.h"
#include "platform/data/assets.h"
#include "tabs/note_recorder.h"
#include "tabs/tabs.h"
#include "tabs/tabs_types.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: tab_text_seed_corpus OUT_FOLDER\n");
    return 2;
  }
  kalimba::registerTabsTypes();
  const std::filesystem::path out = argv[1];
  std::filesystem::create_directories(out);
  const auto content =
      kalimba::AppFolders::resolve(kalimba::AppFolders::runningExecutable()).content();
  kalimba::Assets assets(content);
  for (const auto& entry : std::filesystem::directory_iterator(content / "songs")) {
    const std::string name = entry.path().filename().string();
    const auto song = assets.load<kalimba::Tabs>("songs/" + name);
    std::ofstream(out / entry.path().stem()) << kalimba::textForm(song->tabs);
  }
  return 0;
}
