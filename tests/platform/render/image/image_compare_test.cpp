/*
 * Checks that compareImages rates a pixel by its most changed channel, then reports the share of
 * pixels over the threshold and the largest change found. The cases edit copies of a 2 x 2 grey
 * picture, so each pixel counts for 0.25. Pictures of unequal size are reported as wholly
 * different.
 */
#include "platform/render/image/image_compare.h"

#include <gtest/gtest.h>

namespace kalimba {
namespace {

// A 2x2 picture of one grey, opaque.
Image grey(std::uint8_t value) {
  Image image;
  image.resize(2, 2);
  for (std::size_t i = 0; i < image.rgba.size(); ++i)
    image.rgba[i] = i % 4 == 3 ? 255 : value;
  return image;
}

TEST(ImageCompare, DifferenceIsTheLargestChannelPerPixel) {
  struct Change {
    int x, y, channel, delta;
  };
  struct Case {
    const char* what;
    std::vector<Change> changes;
    int threshold;
    double fractionOver;
    int maxDelta;
  };
  const Case cases[] = {
      {"identical", {}, 8, 0, 0},
      {"one pixel beyond the threshold", {{1, 0, 0, 9}}, 8, 0.25, 9},
      {"at the threshold is not over it", {{1, 0, 0, 8}}, 8, 0, 8},
      {"channels are not summed", {{0, 1, 0, 5}, {0, 1, 1, 5}, {0, 1, 2, 5}}, 8, 0, 5},
      {"alpha counts", {{1, 1, 3, -200}}, 8, 0.25, 200},
      {"darker counts like lighter", {{0, 0, 2, -100}, {1, 1, 1, 30}}, 20, 0.5, 100},
      {"threshold 0: any change", {{0, 0, 0, 1}, {1, 0, 0, 1}, {0, 1, 0, 1}}, 0, 0.75, 1},
  };
  const Image base = grey(100);
  for (const Case& c : cases) {
    Image other = base;
    // No change here leaves the range of a byte, so the cast does not wrap: alpha goes from 255 to
    // 55, and grey from 100 down to 0.
    for (const Change& change : c.changes)
      other.pixel(change.x, change.y)[change.channel] =
          static_cast<std::uint8_t>(other.pixel(change.x, change.y)[change.channel] + change.delta);
    const ImageDifference d = compareImages(base, other, c.threshold);
    EXPECT_TRUE(d.sameSize) << c.what;
    EXPECT_DOUBLE_EQ(d.fractionOver, c.fractionOver) << c.what;
    EXPECT_EQ(d.maxDelta, c.maxDelta) << c.what;
    // The change has to be absolute: 255 against 55 is 200 in either order.
    EXPECT_EQ(compareImages(other, base, c.threshold).maxDelta, c.maxDelta)
        << c.what << ", swapped";
  }
}

TEST(ImageCompare, PicturesOfDifferentSizesDifferEverywhere) {
  Image wide = grey(100);
  wide.resize(4, 1); // the same bytes, another shape
  const ImageDifference d = compareImages(grey(100), wide);
  EXPECT_FALSE(d.sameSize);
  EXPECT_EQ(d.fractionOver, 1.0);
  EXPECT_EQ(d.maxDelta, 255);
  // Two empty pictures agree in size, so emptiness alone is no mismatch.
  EXPECT_TRUE(compareImages(Image{}, Image{}).sameSize);
}

} // namespace
} // namespace kalimba
