// Counts allocations (tests/support/alloc/counting_new.cpp): lives in its own binary.
#include <gtest/gtest.h>

#include <vector>

#include "platform/render/text/text_layout.h"
#include "tests/platform/render/text/dejavu.h"
#include "tests/support/allocation_count.h"

namespace kalimba {
namespace {

TEST(TextLayoutAlloc, AWarmLineAllocatesNothing) {
  auto font = testing::loadDejaVuSans();
  GlyphAtlas atlas(*font, 512);
  std::vector<GlyphQuad> quads;
  // Besides plain digits these hold a kerned pair, spaces, and a two-byte character followed by a
  // malformed byte, so decoding and replacement are measured too.
  const char* lines[] = {"1", "17", "AV Tine", "\xC3\xA8\xFF", "C4 D#5"};
  for (const char* line : lines) // warm: every glyph in the atlas, quads at capacity
    for (TextVAlign v : {TextVAlign::Baseline, TextVAlign::CapCenter})
      layoutText(atlas, line, 20, TextAlign::Center, v, quads);
  // The ten layouts above were appended without clearing, and clear() keeps the capacity they
  // needed, so the two layouts of one line in each pass below fit without growth.
  quads.clear();

  const long before = testing::allocationCount();
  for (int frame = 0; frame < 50; ++frame)
    for (const char* line : lines) {
      quads.clear();
      layoutText(atlas, line, 20, TextAlign::Center, TextVAlign::CapCenter, quads);
      layoutText(atlas, line, 20, TextAlign::Right, quads);
    }
  EXPECT_EQ(testing::allocationCount(), before);
  EXPECT_FALSE(quads.empty());
}

} // namespace
} // namespace kalimba
