/*
 * Loads the lesson scene from the content folder for each test, finds its player and screen flow
 * among the root objects, and then works mostly through the flow: set the state machine's values,
 * send events, step frames. The results are read from the player's state and from the list of
 * tines sounded. Tine indexes count from 0 and the tab numbers in a song from 1, so comparisons
 * subtract one.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/data/app_folders.h"
#include "platform/data/assets.h"
#include "platform/data/scene_file.h"
#include "platform/state_machine/state_machine_runner.h"
#include "tests/tabs/player_fixture.h"

namespace kalimba {
namespace {

// The shipped lesson scene, driven only through its screen flow's events, as its screens would.
class LessonScene : public testing::PlayerFixture {
protected:
  LessonScene() : assets(AppFolders::current().content()) {
    world().loadScene("scenes/lesson.json", [&](Scene&) {
      for (SceneObject* root : SceneFile::read(world(), assets, "scenes/lesson.json")) {
        if (auto* p = root->getComponent<TabsController>())
          player = p;
        // `flow` stays null when no root object carries a runner, so the first test asserts both
        // pointers before use.
        if (auto* r = root->getComponent<StateMachineRunner>())
          flow = r;
      }
    });
    NoteController::OnNotePlayed(world())->add([this](int index) { played.push_back(index); });
  }

  // The position in the player's list, which is what the flow's "song" value takes, or -1 when no
  // song's file has this stem.
  int songIndex(const std::string& stem) const {
    for (std::size_t i = 0; i < player->tabs.size(); ++i)
      if (const std::string* path = assets.pathOf(player->tabs[i].get()))
        if (std::filesystem::path(*path).stem() == stem)
          return static_cast<int>(i);
    return -1;
  }

  // Selects the song with wait-for-user on and plays until it freezes for a tine.
  void freezeInPlay(const std::string& stem) {
    StateMachine& m = *flow->machine();
    m.setInteger("song", songIndex(stem));
    m.setBoolean("waitUser", true);
    for (const char* event : {"SELECT", "SETTINGS", "PLAY"})
      flow->SendEvent(event);
    stepUntil([&] { return player->timeScale == 0; });
  }

  // Made before the constructor body reads the scene through it, and kept because songIndex asks
  // it for the path of each song.
  Assets assets;
  StateMachineRunner* flow = nullptr;
};

TEST_F(LessonScene, HoldsEverySongTheModelsAndAnInactiveMarkerTemplate) {
  ASSERT_NE(player, nullptr);
  ASSERT_NE(flow, nullptr);
  std::size_t songs = 0;
  for (const auto& entry :
       std::filesystem::directory_iterator(AppFolders::current().content() / "songs"))
    songs += entry.path().extension() == ".json";
  EXPECT_EQ(player->tabs.size(), songs);
  ASSERT_EQ(player->controllers.size(), 6u);
  for (const auto& entry : player->controllers) {
    ASSERT_TRUE(entry.ctrl && entry.num && entry.lbl);
    EXPECT_FALSE(entry.num->activeSelf());
  }
  ASSERT_TRUE(player->templateView);
  EXPECT_FALSE(player->templateView->object().activeSelf());
  EXPECT_TRUE(player->templateView->renderer);
  ASSERT_NE(player->pool(), nullptr);
  EXPECT_EQ(player->pool()->createdCount(), std::size_t(TabsController::kPoolSize));
  EXPECT_TRUE(player->object().activeSelf()) << "loaded playing";
  EXPECT_EQ(NoteController::ActiveInstance(world())->NoteNums, player->activeTrack->totalNotes);
}

// Select a song, preview on, play, stop: the player sounds the song's notes in order and then
// stays silent.
TEST_F(LessonScene, FlowSelectsPreviewsPlaysAndStops) {
  const int index = songIndex("london_bridge");
  ASSERT_GE(index, 0);
  const Tabs& song = *player->tabs[static_cast<std::size_t>(index)];
  StateMachine& m = *flow->machine();
  m.setInteger("song", index);
  m.setBoolean("preview", true);
  m.setBoolean("waitUser", false);
  for (const char* event : {"SELECT", "SETTINGS", "PLAY"})
    flow->SendEvent(event);
  // The listener joins after the three events were sent and is still expected to see "Lesson"
  // first: events sent before the first frame must wait for it.
  std::vector<std::string> entered;
  m.stateEntered.add([&](const std::string& state) { entered.push_back(state); });
  step();
  EXPECT_EQ(entered,
            (std::vector<std::string>{"Lesson", "Select", "Settings", "Playing", "Lesson"}))
      << "each action state finishes at once; the first frame's flow work leaves the last one";
  EXPECT_EQ(player->activeTrack.get(), &song);
  EXPECT_TRUE(player->preview);
  EXPECT_FALSE(player->isTrackPreview);
  ASSERT_EQ(NoteController::ActiveInstance(world())->NoteNums, song.totalNotes);

  std::vector<int> expected;
  for (const TabInfo& s : song.tabs) {
    ASSERT_EQ(s.TabNumsInts.size(), 1u) << "a melody of single notes keeps the order plain";
    expected.push_back(s.TabNumsInts[0] - 1);
  }
  // Stops in the frame that sounds the last expected note, so a repeat of the song can't add to
  // the list; a wrong or extra note before that breaks the match.
  stepUntil([&] { return played.size() >= expected.size(); }, 64 * 60);
  EXPECT_EQ(played, expected);

  // With no step before the checks, the event must act within the call.
  flow->SendEvent("STOP");
  EXPECT_FALSE(player->object().activeSelf());
  EXPECT_EQ(activeCount(), 0u);
  const std::size_t before = played.size();
  stepSeconds(5);
  EXPECT_EQ(played.size(), before) << "a stopped player plays nothing";

  // Starts the stopped player again from step 0, now as a track preview, which the way through
  // SELECT and PLAY left off.
  flow->SendEvent("PREVIEW");
  EXPECT_TRUE(player->object().activeSelf());
  EXPECT_TRUE(player->isTrackPreview);
  EXPECT_EQ(player->Step(), 0);
}

TEST_F(LessonScene, WaitUserFreezesUntilTheTineIsPlayed) {
  freezeInPlay("london_bridge");
  ASSERT_EQ(player->timeScale, 0);
  EXPECT_TRUE(played.empty());
  const float clock = player->Progress();
  step(10);
  EXPECT_EQ(player->Progress(), clock);
  const int tine = player->activeTrack->tabs[0].TabNumsInts[0] - 1;
  // Taken before the tine is played: one strike must remove one waiting marker and leave others
  // queued for the same tine.
  const std::size_t queued = player->stuckCount(tine);
  ASSERT_GE(queued, 1u);
  play(tine);
  EXPECT_EQ(player->timeScale, 1);
  EXPECT_EQ(player->stuckCount(tine), queued - 1) << "the waiting marker is removed";
}

// Nobody plays in preview, so a restart into preview must not keep a freeze from play mode; a
// restart into play keeps it, as a played tine resumes there.
TEST_F(LessonScene, PreviewAfterAFreezeInPlayMovesTheMarkersAndSoundsTheNotes) {
  freezeInPlay("london_bridge");
  ASSERT_EQ(player->timeScale, 0);
  ASSERT_TRUE(played.empty());

  flow->SendEvent("PLAY");
  step(10);
  // Progress 0 and no active marker show that PLAY restarted the song, while the kept freeze lets
  // ten frames pass without starting its first step.
  EXPECT_EQ(player->timeScale, 0) << "play mode waits for a tine";
  EXPECT_EQ(player->Progress(), 0);
  EXPECT_EQ(activeCount(), 0u);

  flow->SendEvent("PREVIEW");
  EXPECT_TRUE(player->InPreview());
  EXPECT_EQ(player->timeScale, 1);
  step();
  ASSERT_EQ(activeCount(), 1u) << "the first step starts its marker";
  TabView* first = active()[0];
  step(60);
  EXPECT_GT(first->progress, 0.25f) << "the marker travels";
  const Tabs& song = *player->activeTrack;
  // Wait-for-user is still on from freezeInPlay, so three notes sounding unaided show that preview
  // doesn't stop at a tine.
  stepUntil([&] { return played.size() >= 3; }, 10 * 60);
  ASSERT_GE(played.size(), 3u);
  for (std::size_t i = 0; i < 3; ++i)
    EXPECT_EQ(played[i], song.tabs[i].TabNumsInts[0] - 1) << i;
  EXPECT_EQ(player->timeScale, 1) << "preview wins over wait-for-user at the tine's end";
}

} // namespace
} // namespace kalimba
