/*
 * Checks that FrameTarget gives back the colour and the integer id of each pixel, with one sample
 * and with four. The drawing tests clear both attachments, draw a FlatShape where they need an
 * edge, and call resolve before readColor and readIds. Row 0 of what is read is the top of the
 * picture, though clip space has y pointing up. The size checks stand outside the sample parameter
 * and run once.
 */
#include "platform/render/gl/frame_target.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <array>
#include <set>

#include "platform/render/image/image.h"
#include "tests/platform/render/gl/flat_shape.h"
#include "tests/platform/render/gl/gl_test_context.h"

namespace kalimba {
namespace {

using testing::FlatShape;
using Rgba = std::array<int, 4>;

Rgba at(const Image& image, int x, int y) {
  const std::uint8_t* p = image.pixel(x, y);
  return {p[0], p[1], p[2], p[3]};
}

class FrameTargetTest : public testing::GlTest, public ::testing::WithParamInterface<int> {
protected:
  // Binds first, because glClearBuffer calls act on the bound draw framebuffer. The id attachment
  // holds unsigned integers and needs the uiv call; the float call is not defined for it. Depth is
  // cleared to 1, the far end, so a shape drawn later lies in front.
  static void clear(FrameTarget& target, std::array<float, 4> rgba, std::uint32_t id) {
    target.bind();
    glClearBufferfv(GL_COLOR, 0, rgba.data());
    const GLuint idValue[4] = {id, 0, 0, 0};
    glClearBufferuiv(GL_COLOR, 1, idValue);
    const GLfloat depth = 1;
    glClearBufferfv(GL_DEPTH, 0, &depth);
  }
  Image color;
  std::vector<std::uint32_t> ids;
};

// Names the two runs x1 and x4, as test names may hold only letters, digits and underscores.
std::string samplesName(const ::testing::TestParamInfo<int>& param) {
  return "x" + std::to_string(param.param);
}
INSTANTIATE_TEST_SUITE_P(Samples, FrameTargetTest, ::testing::Values(1, 4), samplesName);

TEST_P(FrameTargetTest, ClearedTargetReadsBackItsColourAndIdAfterAResize) {
  FrameTarget target(8, 5, GetParam());
  EXPECT_EQ(target.samples(), GetParam());
  // Kept to show after the resize that the texture is still the same GL object, so a holder of the
  // name need not fetch it again.
  const unsigned texture = target.resolvedColorTexture();

  // 0.2, 0.4 and 0.6 of 255 are whole numbers: the bytes are exact.
  clear(target, {0.2f, 0.4f, 0.6f, 1.0f}, 7);
  target.resolve();
  target.readColor(color);
  target.readIds(ids);
  ASSERT_EQ(color.width, 8);
  ASSERT_EQ(color.height, 5);
  ASSERT_EQ(ids.size(), 40u);
  for (int y = 0; y < 5; ++y)
    for (int x = 0; x < 8; ++x)
      ASSERT_EQ(at(color, x, y), (Rgba{51, 102, 153, 255})) << x << "," << y;
  EXPECT_THAT(ids, ::testing::Each(7u));

  target.resize(3, 2);
  EXPECT_EQ(target.resolvedColorTexture(), texture) << "a resize keeps the GL names";
  // Another colour and id than before, so anything left over from the 8 x 5 picture would show.
  clear(target, {1, 0, 0, 0}, 0);
  target.resolve();
  target.readColor(color);
  target.readIds(ids);
  ASSERT_EQ(color.rgba.size(), 3u * 2 * 4);
  EXPECT_EQ(at(color, 2, 1), (Rgba{255, 0, 0, 0}));
  EXPECT_THAT(ids, ::testing::ElementsAre(0u, 0u, 0u, 0u, 0u, 0u));

  // The caller's storage, once large enough, is written in place.
  const auto* pixels = color.rgba.data();
  const auto* idData = ids.data();
  target.readColor(color);
  target.readIds(ids);
  EXPECT_EQ(color.rgba.data(), pixels);
  EXPECT_EQ(ids.data(), idData);
}

TEST_P(FrameTargetTest, ShapeInTheTopLeftCornerIsAtRowZero) {
  FrameTarget target(16, 10, GetParam());
  clear(target, {0, 0, 0, 1}, 0);
  // The top-left quarter, as a triangle: its right angle in the top-left corner of the picture.
  const FlatShape corner{-1, 1, 0, 1, -1, 0};
  // The triangle reaches 8 pixels right and 5 down, so a pixel centre is inside when x / 8 + y / 5
  // is below 1. Pixel (2, 1) gives 2.5 / 8 + 1.5 / 5 = 0.61 and pixel (6, 4) gives 1.71.
  corner.draw(0, 1, 0, 42);
  target.resolve();
  target.readColor(color);
  target.readIds(ids);
  const auto idAt = [&](int x, int y) { return ids[static_cast<std::size_t>(y * 16 + x)]; };

  EXPECT_EQ(at(color, 0, 0), (Rgba{0, 255, 0, 255}));
  EXPECT_EQ(idAt(0, 0), 42u);
  EXPECT_EQ(idAt(2, 1), 42u);
  // The other three corners and the far side of the diagonal are untouched.
  for (auto [x, y] : {std::pair{15, 0}, {0, 9}, {15, 9}, {6, 4}}) {
    EXPECT_EQ(at(color, x, y), (Rgba{0, 0, 0, 255})) << x << "," << y;
    EXPECT_EQ(idAt(x, y), 0u) << x << "," << y;
  }
}

TEST_P(FrameTargetTest, EdgeColourBlendsWithSamplesWhileIdsStayWhole) {
  FrameTarget target(32, 32, GetParam());
  clear(target, {0, 0, 0, 1}, 1);
  // A slanted edge (not 45 degrees), crossing pixels at many different fractions.
  const FlatShape wedge{-1, -1, 1, -1, -1, 0.3f};
  wedge.draw(1, 1, 1, 2);
  target.resolve();
  target.readColor(color);
  target.readIds(ids);

  // The shape is white on black, so the red byte alone tells a mix: anything but 0 and 255 was
  // averaged from several samples.
  int blended = 0;
  for (std::size_t i = 0; i < color.rgba.size(); i += 4)
    blended += color.rgba[i] != 0 && color.rgba[i] != 255;
  if (GetParam() > 1)
    EXPECT_GT(blended, 10) << "multisampled edges are a mix of the two colours";
  else
    EXPECT_EQ(blended, 0) << "one sample: every pixel is one colour or the other";
  EXPECT_EQ(std::set<std::uint32_t>(ids.begin(), ids.end()), (std::set<std::uint32_t>{1, 2}))
      << "an id is one sample's, never an average";
}

using FrameTargetSize = testing::GlTest;

TEST_F(FrameTargetSize, EmptySizeIsRefused) {
  EXPECT_THROW(FrameTarget(0, 4), RenderError);
  FrameTarget target(4, 4);
  EXPECT_THROW(target.resize(4, -1), RenderError);
  EXPECT_EQ(target.height(), 4) << "a refused resize keeps the old size";
}

} // namespace
} // namespace kalimba
