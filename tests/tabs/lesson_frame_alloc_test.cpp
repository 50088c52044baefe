// Counts allocations (tests/support/alloc/counting_new.cpp): lives in its own binary.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/allocation_count.h"
#include "tests/tabs/player_fixture.h"

namespace kalimba {
namespace {

class LessonFrameAllocations : public testing::PlayerFixture {};

TEST_F(LessonFrameAllocations, WarmFramesAllocateAtMostOneHandlerPerMarkerStarted) {
  struct Case {
    const char* name;
    bool preview;
    bool userPlays; // the user plays each tine when its marker is halfway
  };
  const Case cases[] = {{"normal", false, true}, {"preview", true, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    resetWorld();
    TabsController::UseSettings(world(), settings);
    // Single notes, a chord and a rest, at the default tempo.
    auto song = testing::Song({{1}, {2}, {1, 3, 4}, {}, {4}, {2, 3}}, 4, 0.8f);
    build({song}, {4}, [&](TabsController& p) { p.preview = c.preview; });
    played.reserve(4096); // the fixture's own record of played notes

    long worst = 0, idle = 0, started = 0, allocated = 0;
    std::vector<int> toPlay;
    toPlay.reserve(64);
    for (int frame = 0; frame < 2400; ++frame) {
      const bool measuring = frame >= 1200; // warm: every marker and queue slot exists by then
      toPlay.clear();
      if (c.userPlays)
        for (TabView* v = TabView::ActiveTabViews(world()).first; v; v = v->nextActive())
          if (v->progress > 0.5f && v->progress < 0.5f + 1.0f / 192)
            toPlay.push_back(v->IndexId);
      const std::int32_t s = player->Step();
      const auto taken = player->repeatsDone();
      const long before = testing::allocationCount();
      for (int tine : toPlay)
        play(tine); // as touches routed in this frame would
      step();
      const long made = testing::allocationCount() - before;
      if (!measuring)
        continue;
      const bool stepped = player->Step() != s || player->repeatsDone() != taken;
      const long starts =
          stepped ? static_cast<long>(song->tabs[static_cast<std::size_t>(s)].TabNumsInts.size())
                  : 0;
      started += starts;
      allocated += made;
      worst = std::max(worst, made - starts);
      if (starts == 0)
        idle += made;
    }
    EXPECT_GT(started, 20);
    EXPECT_LE(worst, 0) << "more than one allocation for a marker started";
    EXPECT_EQ(idle, 0) << "frames that start no marker allocate nothing";
    RecordProperty(std::string(c.name) + "_allocations_per_marker",
                   std::to_string(static_cast<double>(allocated) / static_cast<double>(started)));
  }
}

} // namespace
} // namespace kalimba
