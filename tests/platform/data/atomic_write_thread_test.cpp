#include <algorithm>
#include <filesystem>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "platform/data/file_ops.h"
#include "tests/support/temp_folder.h"

namespace kalimba {
namespace {

// Writers of one path at once (`tabs make` runs onto one file) each end with a whole file there,
// the last rename winning; none fails and no temporary file is left.
TEST(AtomicWriteThreads, ConcurrentWritersOfOnePathEachLeaveAWholeFile) {
  testing::TempFolder folder;
  const std::filesystem::path path = folder.path() / "same.json";
  constexpr int kWriters = 8;
  constexpr int kWrites = 20;
  std::vector<std::string> contents;
  for (int w = 0; w < kWriters; ++w)
    contents.emplace_back(std::size_t{4096} * static_cast<std::size_t>(w + 1),
                          static_cast<char>('a' + w));
  std::vector<std::string> errors(kWriters);
  {
    std::vector<std::jthread> writers;
    for (int w = 0; w < kWriters; ++w)
      writers.emplace_back([&, w] {
        try {
          for (int i = 0; i < kWrites; ++i)
            writeFileAtomically(path, contents[static_cast<std::size_t>(w)]);
        } catch (const std::exception& e) {
          errors[static_cast<std::size_t>(w)] = e.what();
        }
      });
  }
  for (const std::string& error : errors)
    EXPECT_EQ(error, "");
  const std::string last = testing::readTextFile(path);
  EXPECT_NE(std::find(contents.begin(), contents.end(), last), contents.end()) << "a whole file";
  std::set<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder.path()))
    names.insert(entry.path().filename().string());
  EXPECT_EQ(names, std::set<std::string>{"same.json"}) << "no temporary file left";
}

} // namespace
} // namespace kalimba
