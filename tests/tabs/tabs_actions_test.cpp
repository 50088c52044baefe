/*
 * Runs the player's state machine actions the way a screen flow does, from a graph loaded from
 * JSON, and checks what they do to the player. The fixture writes the graph to a temporary folder,
 * builds a lesson with three songs and binds the player to the graph's object variable. Tests then
 * call send, which sets the variables, fires an event and returns the flow to idle, and they look
 * at the player and its active markers afterwards. Calling lesson first is required, since it
 * creates both the player and the flow.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "platform/data/assets.h"
#include "platform/state_machine/state_machine_runner.h"
#include "tabs/tabs_change_track.h"
#include "tests/support/temp_folder.h"
#include "tests/tabs/player_fixture.h"

namespace kalimba {
namespace {

// A screen flow with one state per action; each event leads to its state from any other.
const char* const kFlow = R"({"type": "StateGraph", "fields": {"start": "idle",
  "variables": [
    {"name": "player", "type": "object"},
    {"name": "track", "type": "integer", "value": 0},
    {"name": "preview", "type": "boolean", "value": false},
    {"name": "play", "type": "boolean", "value": true},
    {"name": "wait", "type": "boolean", "value": false}],
  "states": [
    {"name": "idle", "transitions": [
      {"event": "select", "to": "select"}, {"event": "mode", "to": "mode"},
      {"event": "settings", "to": "settings"}]},
    {"name": "select", "actions": [
      {"type": "TabsChangeTrack", "fields": {"target": "player", "trackId": "track"}}],
     "transitions": [{"event": "FINISHED", "to": "idle"}]},
    {"name": "mode", "actions": [
      {"type": "TabsPlayMode", "fields": {"target": "player", "isPreview": "preview",
                                          "startPlay": "play"}}],
     "transitions": [{"event": "FINISHED", "to": "idle"}]},
    {"name": "settings", "actions": [
      {"type": "TabsSettings", "fields": {"target": "player", "isPreview": "preview",
                                          "waitUser": "wait"}}],
     "transitions": [{"event": "FINISHED", "to": "idle"}]}]}})";

class TabsActions : public testing::PlayerFixture {
protected:
  TabsActions() {
    std::filesystem::create_directories(folder_ / "graphs");
    // The stream is a temporary, closed at the end of this statement, so the file is complete
    // before lesson loads it.
    std::ofstream(folder_ / "graphs" / "flow.json", std::ios::binary) << kFlow;
  }

  // Builds the lesson with three songs and a flow bound to the player; the flow starts in the
  // first frame.
  void lesson(bool playerActive = true, std::shared_ptr<Tabs> first = nullptr) {
    // The songs stay shared with the test, which can recognise the active one by pointer and, for
    // the first, change its steps while the player holds it.
    a = first ? std::move(first) : testing::Song({{1}, {2}, {3}});
    b = testing::Song({{2}, {3}});
    c = testing::Song({{3}});
    build({a, b, c}, {4}, {}, playerActive);
    Assets assets(folder_);
    auto& r = world().createObject("flow").addComponent<StateMachineRunner>();
    r.graph = assets.load<StateGraph>("graphs/flow.json");
    r.objects.push_back({"player", &player->object()});
    flow = &r;
    // This frame also runs an active player, so a first song without steps has already ended when
    // lesson returns.
    step();
  }
  // Sets the variables and sends the event; the state is entered at once.
  void send(const char* event, int track = 0, bool preview = false, bool play = true,
            bool wait = false) {
    // The variables must be set before the event, because the action runs as the state is entered.
    // Each event has the name of the state it leads to, which the check below relies on. A failed
    // ASSERT leaves only this function, not the calling test.
    StateMachine& m = *flow->machine();
    m.setInteger("track", track);
    m.setBoolean("preview", preview);
    m.setBoolean("play", play);
    m.setBoolean("wait", wait);
    flow->SendEvent(event);
    ASSERT_EQ(m.currentState(), event);
    EXPECT_TRUE(m.actionsOf(m.currentIndex())[0]->finished()) << event << " finishes at once";
    // Without this step the flow would stay in the action's state, whose only transition is
    // FINISHED, and the next send would not reach its state.
    m.update(); // back to idle, as the runner's next frame work would
    ASSERT_EQ(m.currentState(), "idle");
  }

  testing::TempFolder scratch_{"kalimba-tabs-actions"};
  const std::filesystem::path& folder_ = scratch_.path();
  std::shared_ptr<Tabs> a, b, c;
  StateMachineRunner* flow = nullptr;
};

TEST_F(TabsActions, ChangeTrackTakesTheIndexModuloTheSongCount) {
  lesson();
  // Stands for a frozen song, to show that selecting a track sets time running again.
  player->timeScale = 0;
  send("select", 3);
  EXPECT_EQ(player->activeTrackId, 0);
  EXPECT_EQ(player->timeScale, 1);
  // With three songs 5 % 3 = 2, the last one; 3 above wraps round to 0.
  send("select", 5);
  EXPECT_EQ(player->activeTrackId, 2);
  EXPECT_EQ(player->activeTrack, c);
  EXPECT_EQ(player->Step(), 0);
}

TEST_F(TabsActions, PlayModeRestartsOrStopsThePlayer) {
  lesson();
  // 40 frames are 0.625 s, two and a half steps of 16 frames, so markers are out and there is
  // something for the restart to clear.
  step(40);
  ASSERT_GT(activeCount(), 0u);
  send("mode", 0, true, true);
  EXPECT_TRUE(player->isTrackPreview);
  EXPECT_EQ(activeCount(), 0u);
  EXPECT_EQ(player->Step(), 0);
  EXPECT_EQ(player->Progress(), 0);

  step(20);
  ASSERT_GT(activeCount(), 0u);
  send("mode", 0, false, false);
  EXPECT_FALSE(player->isTrackPreview) << "set before the player is deactivated";
  EXPECT_FALSE(player->object().activeSelf());
  EXPECT_FALSE(TabsController::IS_TRACK(world()));
  EXPECT_EQ(activeCount(), 0u);
  // A note played while the player is stopped must leave no trace in its stuck count.
  play(0);
  EXPECT_EQ(player->stuckCount(0), 0u);

  send("mode", 0, true, true);
  EXPECT_TRUE(player->object().activeSelf());
  EXPECT_TRUE(TabsController::IS_TRACK(world()));
  EXPECT_TRUE(player->InPreview());
  step();
  EXPECT_EQ(activeCount(), 1u) << "the song starts again from its first step";
}

TEST_F(TabsActions, SettingsSetPreviewAndWaitUserWithoutResumingAFrozenSong) {
  lesson();
  send("settings", 0, false, true, true);
  EXPECT_TRUE(player->WaitUser());
  EXPECT_FALSE(player->preview);
  // Waiting for the user freezes the song by setting its time scale to 0. The check that follows
  // is needed because stepUntil also returns when it reaches its frame limit.
  stepUntil([&] { return player->timeScale == 0; });
  ASSERT_EQ(player->timeScale, 0);

  send("settings", 0, true, true, false);
  EXPECT_TRUE(player->preview);
  EXPECT_FALSE(player->WaitUser());
  EXPECT_EQ(player->timeScale, 0) << "still frozen";
  // Tine 3 is tab 4, which this song does not contain: with waiting switched off, a note that is
  // not in the song sets it going again.
  play(3);
  EXPECT_EQ(player->timeScale, 1);
}

TEST_F(TabsActions, ActionsBeforeThePlayersCreationDoNothingButKeepTheSelection) {
  lesson(false);
  // The player's object was inactive from the load on, so even the frame run by lesson has not
  // created its pool.
  ASSERT_EQ(player->pool(), nullptr);
  send("select", 1);
  send("settings", 0, false, true, true);
  send("mode", 0, false, false);
  EXPECT_EQ(activeCount(), 0u);
  // The selection outlasts the calls that did nothing, and the first start below picks it up.
  EXPECT_EQ(player->activeTrackId, 1);

  send("mode", 0, false, true);
  ASSERT_NE(player->pool(), nullptr);
  EXPECT_EQ(player->activeTrack, b);
  step();
  ASSERT_EQ(activeCount(), 1u);
  // IndexId counts tines from 0, so tab 2, the first step of song b, is 1.
  EXPECT_EQ(active()[0]->IndexId, 1) << "the selected song's first step";
}

// The end of a song without steps disables the player; a selection or a restart plays again.
TEST_F(TabsActions, SelectingOrRestartingAfterASongWithoutStepsPlays) {
  lesson(true, testing::Song({}));
  ASSERT_FALSE(player->enabled()) << "the empty song ended in the first frame";
  send("select", 1);
  EXPECT_TRUE(player->isActiveAndEnabled());
  EXPECT_EQ(player->activeTrack, b);
  step();
  ASSERT_EQ(activeCount(), 1u);
  EXPECT_EQ(active()[0]->IndexId, 1);

  // Going back to the empty song ends it again within one frame, which disables the player for the
  // restart case.
  send("select", 0);
  step();
  ASSERT_FALSE(player->enabled());
  a->tabs.push_back(TabInfo{{4}, false, 0, false}); // written meanwhile, as the recorder does
  send("mode", 0, false, true);
  EXPECT_TRUE(player->isActiveAndEnabled());
  step();
  ASSERT_EQ(activeCount(), 1u);
  EXPECT_EQ(active()[0]->IndexId, 3);

  // Stopped after the end, then selected and played.
  a->tabs.clear();
  send("mode", 0, false, true);
  step();
  ASSERT_FALSE(player->enabled());
  // Now the component is disabled by the song's end and its object is inactive as well; the select
  // and mode events that follow must undo both before anything plays.
  send("mode", 0, false, false);
  send("select", 2);
  send("mode", 0, false, true);
  EXPECT_TRUE(player->isActiveAndEnabled());
  EXPECT_EQ(player->activeTrack, c);
  step();
  ASSERT_EQ(activeCount(), 1u);
  EXPECT_EQ(active()[0]->IndexId, 2);
}

// Creates the action from its registered type, outside any graph, so no target is bound. It must
// then find no player and still finish on entry, or a flow waiting for FINISHED would hang.
TEST_F(TabsActions, ResetClearsTheTarget) {
  lesson();
  const auto* type = StateActions::find("TabsChangeTrack");
  ASSERT_NE(type, nullptr);
  auto made = StateActions::create(*type);
  auto& action = static_cast<TabsChangeTrack&>(*made);
  EXPECT_TRUE(action.target.name().empty());
  EXPECT_EQ(action.player(), nullptr);
  action.onEnter(); // nothing to act on
  EXPECT_TRUE(action.finished());
}

} // namespace
} // namespace kalimba
