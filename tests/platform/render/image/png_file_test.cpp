/*
 * Checks writing and reading PNG files inside temporary folders. A picture written over an old
 * file must come back byte for byte, with nothing else left in the folder. Writes and reads that
 * fail must throw a std::runtime_error that holds the path. One file is made with libpng directly,
 * so the reader also meets a format other than RGBA.
 */
#include "platform/render/image/png_file.h"

#include <png.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>

#include "tests/support/temp_folder.h"

namespace kalimba {
namespace {

using ::testing::AllOf;
using ::testing::HasSubstr;
namespace fs = std::filesystem;

// Every byte value in every channel somewhere, transparent pixels with colour among them (a
// writer that premultiplies or drops their colour loses it).
Image testPicture() {
  Image image;
  image.resize(37, 9);
  // For pixel p and channel c the value is 29p + 7c modulo 256. As 29 is odd, 256 pixels in a row
  // take every byte value in a channel, and 37 x 9 = 333 pixels are enough.
  for (std::size_t i = 0; i < image.rgba.size(); ++i)
    image.rgba[i] = static_cast<std::uint8_t>(i * 7 + i / 4);
  // The first and last pixels become transparent but keep their colour; the first is 0, 7, 14.
  image.pixel(0, 0)[3] = 0;
  image.pixel(36, 8)[3] = 0;
  return image;
}

// The directory iterator promises no order, so a caller expecting more than one name would have to
// sort them first.
std::vector<std::string> entries(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder))
    names.push_back(entry.path().filename().string());
  return names;
}

// The stream is a temporary: it is flushed and closed at the end of the statement, before a caller
// opens the path.
void writeBytes(const fs::path& path, std::string_view bytes) {
  std::ofstream(path, std::ios::binary)
      .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

TEST(PngFile, WrittenPictureReadsBackExactlyAndReplacesAnOldFile) {
  const testing::TempFolder folder;
  const fs::path path = folder / "picture.png";
  writeBytes(path, "an older file");
  const Image written = testPicture();
  writePng(path, written);
  const Image read = readPng(path);
  EXPECT_EQ(read.width, 37);
  EXPECT_EQ(read.height, 9);
  EXPECT_EQ(read.rgba, written.rgba);
  EXPECT_THAT(entries(folder.path()), ::testing::ElementsAre("picture.png"));
}

TEST(PngFile, WriteThatCannotHappenNamesThePathAndLeavesNothing) {
  const testing::TempFolder folder;
  fs::create_directory(folder / "taken");
  struct Case {
    fs::path path;
    const char* why;
  };
  // The first path lies in a folder that does not exist, the second is itself an existing folder.
  const Case cases[] = {
      {folder / "missing" / "picture.png", "No such file or directory"},
      {folder / "taken", "a folder"},
  };
  for (const Case& c : cases) {
    try {
      writePng(c.path, testPicture());
      ADD_FAILURE() << c.path << " was written";
    } catch (const std::runtime_error& e) {
      EXPECT_THAT(e.what(), AllOf(HasSubstr(c.path.string()), HasSubstr(c.why)));
    }
    EXPECT_THAT(entries(folder.path()), ::testing::ElementsAre("taken"))
        << "no temporary file is left behind";
  }
  Image empty;
  EXPECT_THAT([&] { writePng(folder / "empty.png", empty); },
              ::testing::ThrowsMessage<std::runtime_error>(HasSubstr("empty.png")));
}

TEST(PngFile, BrokenOrMissingFileIsRefusedByPath) {
  const testing::TempFolder folder;
  std::vector<std::uint8_t> png;
  encodePng(testPicture(), png);
  // Half of a valid file still begins with the PNG signature, so cut.png looks like a picture
  // until its data ends.
  const std::string whole(png.begin(), png.end());
  struct Case {
    const char* name;
    std::string bytes;
    // Tells an empty file from no file at all, since both cases have no bytes.
    bool create;
  };
  const Case cases[] = {
      {"text.png", "this is not a picture", true},
      {"empty.png", "", true},
      {"cut.png", whole.substr(0, whole.size() / 2), true},
      {"missing.png", "", false},
  };
  for (const Case& c : cases) {
    const fs::path path = folder / c.name;
    if (c.create)
      writeBytes(path, c.bytes);
    EXPECT_THAT([&] { readPng(path); },
                ::testing::ThrowsMessage<std::runtime_error>(HasSubstr(path.string())))
        << c.name;
  }
}

TEST(PngFile, GreyPictureReadsAsOpaqueRgba) {
  const testing::TempFolder folder;
  const fs::path path = folder / "grey.png";
  const std::uint8_t grey[] = {0, 128, 255, 17};
  png_image png;
  // libpng's simplified interface wants the struct zeroed and its version set before use.
  std::memset(&png, 0, sizeof png);
  png.version = PNG_IMAGE_VERSION;
  png.width = 2;
  png.height = 2;
  png.format = PNG_FORMAT_GRAY;
  // A row stride of 0 tells libpng that the rows are packed, here 2 bytes each.
  ASSERT_TRUE(png_image_write_to_file(&png, path.c_str(), 0, grey, 0, nullptr)) << png.message;

  const Image read = readPng(path);
  ASSERT_EQ(read.width, 2);
  EXPECT_THAT(read.rgba, ::testing::ElementsAre(0, 0, 0, 255, 128, 128, 128, 255, 255, 255, 255,
                                                255, 17, 17, 17, 255));
}

} // namespace
} // namespace kalimba
