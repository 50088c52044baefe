/*
 * Checks reading, seeking and end-of-data behaviour of byte streams over memory and over a file.
 * Lenient reads return what is left, or -1 for a single byte, while strict ones throw. The file
 * tests share a fixture that writes a known pattern first, so any stretch read back can be
 * compared with the bytes in memory.
 */
#include <array>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <system_error>
#include <vector>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include "platform/io/file_byte_stream.h"
#include "platform/io/memory_byte_stream.h"
#include "tests/support/temp_folder.h"

namespace kalimba {
namespace {

using Bytes = std::vector<std::uint8_t>;

TEST(ByteStream, LenientAndStrictReadsAtTheEnd) {
  MemoryByteStream s(Bytes{1, 2, 3});
  std::array<std::uint8_t, 5> out{9, 9, 9, 9, 9};
  // The short read fills only the first three bytes; the 9s show that the rest of the buffer is
  // left alone.
  EXPECT_EQ(s.read(out), 3u);
  EXPECT_EQ(out, (std::array<std::uint8_t, 5>{1, 2, 3, 9, 9}));
  EXPECT_EQ(s.readByte(), -1);
  EXPECT_THROW(s.readUint8(), EndOfDataError);

  // From position 1 only two of the three bytes remain, which is what the exception has to report.
  s.seek(1);
  try {
    s.readBytes(5);
    FAIL() << "read past the end";
  } catch (const EndOfDataError& e) {
    EXPECT_EQ(e.position(), 1u);
    EXPECT_EQ(e.wanted(), 5u);
    EXPECT_EQ(e.available(), 2u);
    EXPECT_STREQ(e.what(), "Unexpected end of data at 0x00000001: 5 bytes wanted, 2 left");
  }
  EXPECT_EQ(s.position(), 1u); // a refused read consumes nothing
  EXPECT_EQ(s.readBytes(2), (Bytes{2, 3}));
}

TEST(ByteStream, SeekPastTheEndReadsNothing) {
  const Bytes bytes{1, 2, 3};
  auto s = MemoryByteStream::view(bytes);
  s.seek(10);
  EXPECT_EQ(s.position(), 10u);
  // The position may lie beyond the length, so a plain unsigned 3 - 10 would wrap to a huge number
  // here; the result must be 0.
  EXPECT_EQ(s.remaining(), 0u);
  EXPECT_EQ(s.readByte(), -1);
  s.seek(2);
  EXPECT_EQ(s.readUint8(), 3);
}

class FileByteStreamTest : public ::testing::Test {
protected:
  void SetUp() override {
    // Large enough that the reads below cannot be served from a single buffer window.
    bytes_.resize(200'000);
    // The i / 251 term keeps the pattern from repeating every 256 bytes: byte 0 is 0, but byte
    // 65,536 is 0 + 261, cut to 5. Data from the wrong window therefore shows up.
    for (std::size_t i = 0; i < bytes_.size(); ++i)
      bytes_[i] = static_cast<std::uint8_t>(i * 7 + i / 251);
    std::ofstream(path_, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes_.data()),
               static_cast<std::streamsize>(bytes_.size()));
  }
  testing::TempFolder scratch_{"kalimba-byte-stream"};
  // Must stay declared after scratch_, which its initializer uses.
  std::filesystem::path path_ = scratch_ / "stream.bin";
  Bytes bytes_;
};

TEST_F(FileByteStreamTest, ReadsAcrossItsBufferAndSeeksBack) {
  FileByteStream s(path_);
  EXPECT_EQ(s.length(), bytes_.size());
  // A read spanning two buffer windows, then seeks behind and ahead of the window.
  s.seek(65'000);
  EXPECT_EQ(s.readBytes(2'000), Bytes(bytes_.begin() + 65'000, bytes_.begin() + 67'000));
  s.seek(3);
  EXPECT_EQ(s.readByte(), bytes_[3]);
  s.seek(199'999);
  EXPECT_EQ(s.readUint8(), bytes_[199'999]);
  EXPECT_EQ(s.readByte(), -1);
  s.seek(0);
  Bytes all(bytes_.size());
  s.readExact(all);
  EXPECT_EQ(all, bytes_);
}

TEST_F(FileByteStreamTest, OpenFailuresNameThePath) {
  const auto missing = path_.string() + ".missing";
  try {
    FileByteStream s(missing);
    FAIL() << "opened a missing file";
  } catch (const std::system_error& e) {
    EXPECT_NE(std::string(e.what()).find(missing), std::string::npos);
    // The code must carry the system's own reason, not just a general failure.
    EXPECT_EQ(e.code(), std::errc::no_such_file_or_directory);
  }
  EXPECT_THROW(FileByteStream{scratch_.path()}, std::system_error);
  // Refused, not waited on for a writer that never comes.
  const auto fifo = (scratch_ / "fifo").string();
  // Opening a FIFO for reading normally blocks until a writer opens it, so a wrong open would hang
  // the test instead of failing it.
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  EXPECT_THROW(FileByteStream{fifo}, std::system_error);
}

} // namespace
} // namespace kalimba
