#include <gtest/gtest.h>

#include <array>

#include "tests/instrument/shipped_model.h"
#include "tests/support/allocation_count.h"

namespace kalimba {
namespace {

// Ten fingers on ten of the 17 tines in every frame, the set moving on by seven tines a frame:
// each frame seven tines gain a new contact and seven lose theirs.
class TenFingers final : public InputSource {
public:
  explicit TenFingers(const std::array<Vector2, 17>& at) : at_(at) {}
  void read(std::uint64_t frameCount, InputFrame& frame) override {
    for (int j = 0; j < 10; ++j) {
      const auto tine = static_cast<std::size_t>((frameCount * 7 + static_cast<unsigned>(j)) % 17);
      frame.addTouch(Touch{static_cast<int>(tine) + 1, at_[tine], TouchPhase::Stationary, 1});
    }
  }

private:
  std::array<Vector2, 17> at_;
};

class InstrumentFrameAlloc : public testing::ShippedModelFixture {};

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
    std::array<Vector2, 17> at{};
    for (int k = 0; k < 17; ++k)
      at[static_cast<std::size_t>(k)] = onTine(k, 0.6f);
    world().state<Input>().setSource(world(), std::make_unique<TenFingers>(at));
    int notes = 0;
    NoteController::OnNotePlayed()->add([&](int) { ++notes; });

    const long atStart = testing::allocationCount();
    step(300); // the pools grow to what the pattern needs
    ASSERT_GT(testing::allocationCount(), atStart) << c.what << ": the count sees the pools grow";
    for (int f = 0; f < 200; ++f) {
      const long before = testing::allocationCount();
      const int notesBefore = notes;
      step();
      EXPECT_EQ(testing::allocationCount() - before, 0) << c.what << ", frame " << f;
      EXPECT_EQ(notes - notesBefore, 7) << c.what << ", frame " << f;
    }
  }
}

} // namespace
} // namespace kalimba
