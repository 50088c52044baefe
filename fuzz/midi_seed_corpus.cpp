// Writes every loader test fixture into a folder, one file each, as a seed corpus.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "tests/midi/midi_fixtures.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: midi_seed_corpus DIR\n");
    return 2;
  }
  const std::filesystem::path dir = argv[1];
  std::filesystem::create_directories(dir);
  int n = 0;
  for (const auto& c : kalimba::midi_fixtures::loaderCases()) {
    std::ofstream out(dir / ("fixture_" + std::to_string(n++) + ".mid"), std::ios::binary);
    out.write(reinterpret_cast<const char*>(c.file.data()),
              static_cast<std::streamsize>(c.file.size()));
  }
  std::printf("wrote %d fixtures to %s\n", n, dir.c_str());
  return 0;
}
