#pragma once

// What each fuzz target does with one input, shared by the libFuzzer entry points and the test
// that replays the inputs which once failed (tests/fuzz/). A loader may refuse an input only
// with its own error; anything else escapes as an exception (a failed check here is a
// std::logic_error), and a crash, a leak, a hang or a huge allocation is a fault too.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/fuzz_asset_folder.h"
#include "platform/data/assets.h"
#include "platform/data/data_error.h"
#include "platform/data/scene_file.h"
#include "platform/scene/world.h"
#include "platform/state_machine/state_graph.h"
#include "tabs/note_recorder.h"
#include "tabs/tabs.h"
#include "tabs/tabs_types.h"

namespace kalimba::fuzz {

using Input = std::span<const std::uint8_t>;

inline void check(bool ok, const char* what) {
  if (!ok)
    throw std::logic_error(what);
}

inline std::string_view textOf(Input input) {
  return {reinterpret_cast<const char*>(input.data()), input.size()};
}

// The songs' text form (`kalimba tabs make --text`): what it accepts prints back and reads
// again to the same steps.
inline void tabText(Input input) {
  std::vector<TabInfo> steps;
  try {
    appendTextForm(textOf(input), steps);
  } catch (const TabFormatError& e) {
    check(e.step() == steps.size(), "a refused step is the first one not kept");
    return;
  }
  std::vector<TabInfo> again;
  appendTextForm(textForm(steps), again);
  check(again.size() == steps.size(), "the printed form has as many steps");
  for (std::size_t i = 0; i < steps.size(); ++i)
    check(again[i].TabNumsInts == steps[i].TabNumsInts, "the printed form has the same tabs");
}

// A tab song file: one that loads saves and loads back the same.
inline void songLoad(Input input) {
  registerTabsTypes();
  auto& folder = AssetFolder::instance();
  const std::string path = folder.write("fuzz-song.json", input);
  std::shared_ptr<Tabs> song;
  {
    Assets assets(folder.path());
    try {
      song = assets.load<Tabs>(path);
    } catch (const DataError&) {
      return;
    }
    assets.save(*song);
  }
  Assets assets(folder.path());
  const auto again = assets.load<Tabs>(path);
  check(textForm(again->tabs) == textForm(song->tabs) && again->totalNotes == song->totalNotes &&
            again->Name == song->Name,
        "a saved song loads back the same");
}

// A state graph file, with the tab player's action types known.
inline void stateGraphLoad(Input input) {
  registerTabsTypes();
  auto& folder = AssetFolder::instance();
  const std::string path = folder.write("fuzz-graph.json", input);
  Assets assets(folder.path());
  try {
    assets.load<StateGraph>(path)->check();
  } catch (const DataError&) {
  }
}

// A scene file read into a fresh world, with every type of the lesson scene known and the
// shipped content beside it: what it builds writes back out.
inline void sceneLoad(Input input) {
  registerTabsTypes();
  // Shared by every input, as shipped assets are only read: later inputs find them loaded.
  static Assets assets(AssetFolder::instance().path());
  WorldOptions options;
  options.workerThreads = 0;
  World world(std::move(options));
  try {
    const auto roots = SceneFile::readText(world, assets, textOf(input), "fuzz-scene.json");
    SceneFile::write(roots, assets, "fuzz-scene.json");
  } catch (const DataError&) {
  }
}

} // namespace kalimba::fuzz
