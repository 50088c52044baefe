/*
 * Checks that one SiteFiles object can serve several threads at the same time. Four threads ask it
 * for two files with gzip accepted, unpack each answer and compare it with the bytes written to
 * disk, counting mismatches in an atomic that is checked after the joins.
 */
#include <gtest/gtest.h>
#include <zlib.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/auth/site_files.h"
#include "tests/support/temp_folder.h"

namespace kalimba::auth {
namespace {

std::string inflated(const std::string& bytes, std::size_t size) {
  std::string out(size, '\0');
  z_stream z{};
  // 15 is zlib's largest window, and adding 16 makes it expect a gzip header and trailer instead
  // of a zlib one.
  inflateInit2(&z, 15 + 16);
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
  z.avail_in = static_cast<uInt>(bytes.size());
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = static_cast<uInt>(size);
  inflate(&z, Z_FINISH);
  // A stream that ends early leaves a string shorter than size, so the caller's comparison fails.
  out.resize(z.total_out);
  inflateEnd(&z);
  return out;
}

// The request threads share one SiteFiles: its kept compressed bytes are made and read at once by
// several, and each gets the file whole.
TEST(SiteFilesThreads, RequestsAtOnceEachGetTheWholeFile) {
  kalimba::testing::TempFolder folder{"site-threads"};
  // The explicit length 4 keeps the leading zero byte, at which a plain literal would end.
  const std::string wasm = std::string("\0asm", 4) + std::string(20000, 'w');
  const std::string data(30000, 'd');
  std::ofstream(folder / "kalimba.wasm", std::ios::binary) << wasm;
  std::ofstream(folder / "kalimba.data", std::ios::binary) << data;
  SiteFiles files(folder.path());
  std::atomic<int> wrong{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([&, t] {
      for (int i = 0; i < 50; ++i) {
        // Neighbouring threads start on different files: at i = 0 threads 0 and 2 ask for the
        // data, 1 and 3 for the wasm.
        const bool odd = (i + t) % 2 == 1;
        auto answer = files.get(odd ? "/kalimba.wasm" : "/kalimba.data", true);
        const std::string& expected = odd ? wasm : data;
        if (!answer.gzip || inflated(answer.body, expected.size()) != expected)
          ++wrong;
      }
    });
  for (auto& thread : threads)
    thread.join();
  EXPECT_EQ(wrong.load(), 0);
}

} // namespace
} // namespace kalimba::auth
