#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "fuzz/fuzz_inputs.h"

namespace kalimba {
namespace {

// Every input a fuzz target once failed on, kept in regressions/<target>/, goes through the same
// steps as in the fuzzer (which also starts from them).
TEST(FuzzRegressions, EveryInputThatOnceFailedIsRefusedOrLoadedCleanly) {
  const std::vector<std::pair<std::string, std::function<void(fuzz::Input)>>> targets = {
      {"tab_text", fuzz::tabText},
      {"song_load", fuzz::songLoad},
      {"state_graph_load", fuzz::stateGraphLoad},
      {"scene_load", fuzz::sceneLoad},
  };
  const std::filesystem::path root = KALIMBA_FUZZ_REGRESSIONS;
  int inputs = 0;
  for (const auto& [name, run] : targets) {
    if (!std::filesystem::exists(root / name))
      continue;
    std::vector<std::filesystem::path> files;
    for (const auto& entry : std::filesystem::directory_iterator(root / name))
      files.push_back(entry.path());
    std::sort(files.begin(), files.end());
    for (const auto& file : files) {
      std::ifstream in(file, std::ios::binary);
      const std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(in), {}};
      EXPECT_NO_THROW(run(bytes)) << name << "/" << file.filename().string();
      ++inputs;
    }
  }
  EXPECT_GT(inputs, 0) << "no inputs in " << root;
}

} // namespace
} // namespace kalimba
