#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "platform/audio/audio_system.h"
#include "platform/audio/offline_device.h"
#include "tests/tabs/player_fixture.h"

namespace kalimba {
namespace {

// Two lessons in one process, as in the desktop app beside an offline render: a first world with
// a 4-tine model playing tabs 1 and 2, handed over to the test, and the fixture's own world with a
// 5-tine model playing tabs 3 and 4, each song ending in a long rest. Both preview, so each marker
// plays its tine on arrival: the markers start in frames 1 and 17 and arrive in frames 192 and
// 208. Each world mixes into a device of its own.
class WorldsSideBySide : public testing::PlayerFixture {
protected:
  struct Lesson {
    World* world = nullptr;
    NoteController* ctrl = nullptr;
    TabsController* player = nullptr;
    OfflineDevice* device = nullptr;
    std::vector<int> heard; // what the world's note event reported
  };

  void SetUp() override {
    auto previewing = [](TabsController& p) { p.preview = true; };
    build({song({{1}, {2}}, 4)}, {4}, previewing);
    firstWorld_ = takeWorld();
    first = ready(*firstWorld_, models[4].ctrl);
    world().state<Screen>() = Screen{800, 600};
    TabsController::UseSettings(world(), settings);
    build({song({{3}, {4}}, 5)}, {5}, previewing);
    second = ready(world(), models[5].ctrl);
  }
  void TearDown() override {
    firstWorld_.reset();
    PlayerFixture::TearDown();
  }

  void stepBoth(int frames) {
    for (int i = 0; i < frames; ++i) {
      if (firstWorld_)
        firstWorld_->step();
      step();
    }
  }
  void tearDownFirst() {
    firstWorld_.reset();
    first.world = nullptr;
  }

  static std::vector<int> markers(World& w) {
    std::vector<int> tines;
    for (TabView* v = TabView::ActiveTabViews(w).first; v; v = v->nextActive())
      tines.push_back(v->IndexId);
    return tines;
  }
  static double level(const OfflineDevice& device) {
    double sum = 0;
    for (float s : device.output())
      sum += std::fabs(s);
    return sum;
  }

  Lesson first;
  Lesson second;

private:
  static std::shared_ptr<Tabs> song(std::vector<std::vector<std::int32_t>> steps, int tines) {
    steps.emplace_back();
    auto s = testing::Song(std::move(steps), tines);
    s->tabs.back().useTime = true;
    s->tabs.back().time = 100;
    return s;
  }
  Lesson ready(World& w, NoteController* ctrl) {
    Lesson l{&w, ctrl, player, nullptr, {}};
    auto device = std::make_unique<OfflineDevice>(true);
    l.device = device.get();
    AudioSystem::Of(w).setDevice(std::move(device));
    return l;
  }

  std::unique_ptr<World> firstWorld_;
};

TEST_F(WorldsSideBySide, EachWorldFindsHearsAndListsOnlyItsOwn) {
  NoteController::OnNotePlayed(*first.world)->add([this](int i) { first.heard.push_back(i); });
  NoteController::OnNotePlayed(world())->add([this](int i) { second.heard.push_back(i); });
  EXPECT_EQ(NoteController::ActiveInstance(*first.world), first.ctrl);
  EXPECT_EQ(NoteController::ActiveInstance(world()), second.ctrl);
  EXPECT_EQ(TabsController::Instance(*first.world), first.player);
  EXPECT_EQ(TabsController::Instance(world()), second.player);
  EXPECT_EQ(TabsController::TRACK_NOTES(*first.world), 4);
  EXPECT_EQ(TabsController::TRACK_NOTES(world()), 5);

  // A note played in one world is reported and mixed there only.
  second.ctrl->GetBehaviour(4)->PlayNote(true);
  stepBoth(1);
  EXPECT_EQ(second.heard, std::vector<int>{4});
  EXPECT_TRUE(first.heard.empty());
  EXPECT_GT(level(*second.device), 0);
  EXPECT_EQ(level(*first.device), 0);
  first.ctrl->GetBehaviour(3)->PlayNote(true);
  EXPECT_EQ(first.heard, std::vector<int>{3});
  EXPECT_EQ(second.heard, std::vector<int>{4});

  // Markers of each world in its own list; on arrival each plays its own world's tine.
  EXPECT_EQ(markers(*first.world), std::vector<int>{0});
  EXPECT_EQ(markers(world()), std::vector<int>{2});
  stepBoth(191);
  EXPECT_EQ(first.heard, (std::vector<int>{3, 0}));
  EXPECT_EQ(second.heard, (std::vector<int>{4, 2}));
}

TEST_F(WorldsSideBySide, TearingDownTheFirstLeavesTheSecondPlaying) {
  NoteController::OnNotePlayed(world())->add([this](int i) { second.heard.push_back(i); });
  stepBoth(100); // markers half way in both
  ASSERT_EQ(markers(world()), (std::vector<int>{2, 3}));
  tearDownFirst();

  EXPECT_EQ(NoteController::ActiveInstance(world()), second.ctrl);
  EXPECT_EQ(TabsController::Instance(world()), second.player);
  EXPECT_EQ(markers(world()), (std::vector<int>{2, 3}));
  second.ctrl->GetBehaviour(0)->PlayNote(true);
  EXPECT_EQ(second.heard, std::vector<int>{0});
  stepBoth(92);
  EXPECT_EQ(second.heard, (std::vector<int>{0, 2}));
  stepBoth(16);
  EXPECT_EQ(second.heard, (std::vector<int>{0, 2, 3}));
  EXPECT_GT(level(*second.device), 0);
}

} // namespace
} // namespace kalimba
