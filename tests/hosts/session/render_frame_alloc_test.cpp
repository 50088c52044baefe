// Counts allocations (tests/support/alloc/counting_new.cpp): lives in its own binary.
#include <gtest/gtest.h>

#include <memory>

#include "hosts/session/headless_picture.h"
#include "hosts/session/session.h"
#include "instrument/note_controller.h"
#include "platform/input/screen.h"
#include "platform/scene/world.h"
#include "tests/support/allocation_count.h"

namespace kalimba {
namespace {

using host::HeadlessPicture;
using host::HeadlessSession;

// Allocations of the frames [warm, warm + measured) of a lesson in preview with a tine struck
// now and then, with or without drawing every frame. Shaders compile and the glyphs of the
// overlays are rasterised in the warm-up.
long lessonAllocations(bool rendering, int warm, int measured) {
  // Worker jobs inline, so both runs take the same path whatever the drawing costs.
  HeadlessSession session(HeadlessSession::Options{1.0 / 64, 0});
  session.world().state<Screen>() = Screen{160, 90};
  session.loadLesson().playSong(3, true, false);
  // The tab numbers are on, so text is drawn every frame.
  session.world().find("Kalimba17/Numbers")->setActive(true);
  std::unique_ptr<HeadlessPicture> picture;
  if (rendering)
    picture = std::make_unique<HeadlessPicture>(session.world());
  long before = 0;
  for (int frame = 0; frame < warm + measured; ++frame) {
    // The lesson warms without pictures (its marker pool fills); the drawing warms over the
    // last second before the count.
    if (picture && frame == warm - 64)
      picture->setRendering(true);
    if (frame == warm)
      before = testing::allocationCount();
    session.world().step();
  }
  return testing::allocationCount() - before;
}

TEST(RenderFrameAllocations, DrawingAFrameAllocatesNothingOnceWarm) {
  const long without = lessonAllocations(false, 960, 320);
  const long with = lessonAllocations(true, 960, 320);
  EXPECT_EQ(with, without) << "the renderer's frames allocate nothing of their own";
}

} // namespace
} // namespace kalimba
