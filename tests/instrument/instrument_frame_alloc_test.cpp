/*
 * Counts heap allocations frame by frame while ten touches play the 17-tine model with the debug
 * overlay on. Rectangle and ray routing are both run with the press and the hybrid gesture, and
 * each combination starts from a reset world. A long warm-up comes first, because the pools may
 * allocate while they grow; the frames after it must allocate nothing. The notes are counted as
 * well, so a frame can't pass by doing no work.
 */
#include <gtest/gtest.h>

#include <array>

#include "instrument/note_debug.h"
#include "tests/instrument/shipped_model.h"
#include "tests/instrument/ten_fingers.h"
#include "tests/support/allocation_count.h"

namespace kalimba {
namespace {

using testing::TenFingers;

class InstrumentFrameAlloc : public testing::ShippedModelFixture {};

// With the touch overlay outlining the tines and the ten touches after the camera renders.
TEST_F(InstrumentFrameAlloc, FramesWithTenTouchesAllocateNothingOnceWarm) {
  struct Case {
    const char* what;
    bool raycast;
    GestureType gesture;
  };
  const Case cases[] = {
      {"rectangles, press", false, GestureType::PRESS},
      {"rectangles, hybrid", false, GestureType::HYBRID},
      {"rays, press", true, GestureType::PRESS},
      {"rays, hybrid", true, GestureType::HYBRID},
  };
  for (const Case& c : cases) {
    resetWorld();
    loadModel(17, c.raycast, /*keepOutput=*/false);
    controller->m_GestureType = c.gesture;
    NoteDebug::AddTo(*camera, *controller);
    std::array<Vector2, 17> at{};
    for (int k = 0; k < 17; ++k)
      at[static_cast<std::size_t>(k)] = onTine(k, 0.6f);
    world().state<Input>().setSource(world(), std::make_unique<TenFingers>(at));
    int notes = 0;
    NoteController::OnNotePlayed(world())->add([&](int) { ++notes; });

    const long atStart = testing::allocationCount();
    step(300); // the pools grow to what the pattern needs
    // Without this check a counter that saw nothing would let the zero test below pass.
    ASSERT_GT(testing::allocationCount(), atStart) << c.what << ": the count sees the pools grow";
    for (int f = 0; f < 200; ++f) {
      const long before = testing::allocationCount();
      const int notesBefore = notes;
      step();
      EXPECT_EQ(testing::allocationCount() - before, 0) << c.what << ", frame " << f;
      // The touch pattern must yield exactly seven notes in a frame, which proves that the
      // allocation-free frames still route touches and start notes.
      EXPECT_EQ(notes - notesBefore, 7) << c.what << ", frame " << f;
    }
  }
}

} // namespace
} // namespace kalimba
