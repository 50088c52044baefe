#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "tests/tabs/player_fixture.h"

namespace kalimba {
namespace {

// A power of two, so sums of whole frames are exact in float and many clock values can be compared
// with ==. A plain step of 0.25 s is 16 frames.
constexpr float kFrame = 1.0f / 64.0f;

class TabsPlayer : public testing::PlayerFixture {
protected:
  // Song-clock times at which steps were taken during `frames` frames (a step is taken when the
  // pair of pass and step index changes).
  std::vector<float> stepTimes(int frames) {
    std::vector<float> out;
    // The pass count is part of the key because a step index alone can repeat: in a one-step song
    // it is 0 before and after each step. Sampling once per frame records at most one change per
    // frame.
    auto at = std::make_pair(player->repeatsDone(), player->Step());
    for (int i = 0; i < frames; ++i) {
      step();
      const auto now = std::make_pair(player->repeatsDone(), player->Step());
      if (now != at)
        out.push_back(player->Progress());
      at = now;
    }
    return out;
  }
};

TEST_F(TabsPlayer, StepLengthsFollowSkipUseTimeAndNoteScale) {
  struct Case {
    float noteScale;
    std::vector<float> expected; // song clock at each step taken
  };
  // Tempo 0.5: a plain step is 0.25 s. Steps: plain, skip, plain, own length 0.25 s, plain.
  // The pass wraps after the last step, so the first step is taken again. The clock reads 0 in
  // the song's first frame, which takes the first step.
  const Case cases[] = {{1, {0, 0.25f, 0.25f + kFrame, 0.5f, 0.75f, 1.0f}},
                        {2, {0, 0.25f, 0.25f + kFrame, 0.5f, 1.0f}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.noteScale);
    resetWorld();
    TabsController::UseSettings(world(), settings);
    auto song = testing::Song({{1}, {2, 3, 4}, {3}, {1}, {2}});
    song->tabs[1].skip = true;
    song->tabs[3].useTime = true;
    song->tabs[3].time = 0.25f;
    build({song}, {4}, [&](TabsController& p) { p.noteScale = c.noteScale; });
    EXPECT_EQ(stepTimes(70), c.expected);
  }
}

// A count-in is one bar of count-in steps: four unless the song gives its beats per bar, each of
// the song's count-in length (or a default step, 0.25 s here). It starts no marker.
TEST_F(TabsPlayer, ACountInIsOneBarOfCountInSteps) {
  struct Case {
    std::int32_t beatsPerBar;
    float countInStep;
    float firstStepAt; // song clock
  };
  const Case cases[] = {{0, 0, 1.0f}, {3, 0, 0.75f}, {3, 0.5f, 1.5f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.beatsPerBar);
    resetWorld();
    TabsController::UseSettings(world(), settings);
    auto song = testing::Song({{1}, {2}});
    song->beatsPerBar = c.beatsPerBar;
    song->time = c.countInStep;
    build({song}, {4}, [&](TabsController& p) { p.CountIn(true); });
    const int bar = c.beatsPerBar > 0 ? c.beatsPerBar : 4;
    EXPECT_EQ(player->Step(), -bar);
    stepUntil([&] { return player->Step() == 1; });
    EXPECT_FLOAT_EQ(player->Progress(), c.firstStepAt);
    EXPECT_EQ(activeCount(), 1u) << "only the first step's marker";
  }
}

TEST_F(TabsPlayer, SkippedStepStartsItsMarkersAndTheNextStepsOneFrameLater) {
  auto song = testing::Song({{1, 2, 3}, {4}, {}});
  song->tabs[0].skip = true;
  build({song});
  step();
  EXPECT_EQ(activeCount(), 3u);
  step();
  ASSERT_EQ(activeCount(), 4u);
  EXPECT_EQ(active()[3]->IndexId, 3);
  // Step() returns to 0 when the rest, the last step, has been taken. The due times by then are 0,
  // 0 and 0.25 s, which leaves the next one at 0.5 s.
  stepUntil([&] { return player->Step() == 0; });
  EXPECT_EQ(activeCount(), 4u) << "a rest starts no marker but lasts one step";
  EXPECT_EQ(player->nextStepTime(), 0.5f) << "the skipped step added no time";
}

TEST_F(TabsPlayer, CountInStepsLastTheSongTimeOrTheDefaultAndStartNothing) {
  struct Case {
    float songTime;
    float firstStepAt;
  };
  // Step(-3) makes step -2 next, one default step (0.25 s) from now; two count-in steps follow.
  const Case cases[] = {{0.125f, 0.25f + 0.125f + 0.125f}, {0, 0.25f + 0.25f + 0.25f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.songTime);
    resetWorld();
    TabsController::UseSettings(world(), settings);
    auto song = testing::Song({{1}, {2}});
    song->time = c.songTime;
    build({song});
    player->Step(-3);
    EXPECT_EQ(player->Step(), -2);
    const int frames = stepUntil([&] { return activeCount() > 0; });
    EXPECT_FLOAT_EQ(player->Progress(), c.firstStepAt);
    // The song's first frame holds the clock at 0.
    EXPECT_EQ(frames, static_cast<int>(c.firstStepAt * 64) + 1);
    EXPECT_EQ(player->Step(), 1);
  }
}

TEST_F(TabsPlayer, DefaultTempoTakesAStepEveryFourTenthsOfASecond) {
  build({testing::Song({{1}, {2}, {3}, {4}}, 4, 0.8f)});
  // 0.4 s is 25.6 frames, so steps land in frames 1, 26, 52, 77 and 103, with gaps of 25 or 26
  // frames. Each gap may therefore be off by up to a frame, yet the total over four steps must be
  // too, so the rounding may not add up. The sixth step, at 2.0 s, lies beyond the 120 frames.
  const std::vector<float> times = stepTimes(120);
  ASSERT_EQ(times.size(), 5u);
  for (std::size_t i = 1; i < times.size(); ++i)
    EXPECT_NEAR(times[i] - times[i - 1], 0.4f, kFrame) << i;
  EXPECT_NEAR(times.back() - times.front(), 1.6f, kFrame);
}

TEST_F(TabsPlayer, ChordMarkersTakeStaggeredTimesAndArriveOnTheirFrame) {
  struct Case {
    std::vector<std::int32_t> chord;
    std::vector<float> durations;
    std::vector<int> arrivalFrames; // a marker moves in the frame it starts (frame 1)
  };
  // A marker arrives in the first frame that covers its duration: 3.075 s is 196.8 frames, so 197,
  // and 3.225 s is 206.4, so 207. A chord of two is not staggered.
  const Case cases[] = {
      {{1, 2, 3}, {3.0f, 3.075f, 3.225f}, {192, 197, 207}},
      {{1, 2}, {3.0f, 3.0f}, {192, 192}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.chord.size());
    resetWorld();
    TabsController::UseSettings(world(), settings);
    // One chord, then rests long enough that nothing else starts.
    auto song = testing::Song({c.chord, {}});
    song->tabs[1].useTime = true;
    song->tabs[1].time = 10;
    build({song});
    step();
    const std::vector<TabView*> views = active();
    ASSERT_EQ(views.size(), c.chord.size());
    // Sized before the callbacks are added, because they write into it by reference. Each callback
    // copies i, whose loop variable is gone by the time a marker arrives.
    std::vector<int> arrived(views.size(), 0);
    for (std::size_t i = 0; i < views.size(); ++i) {
      EXPECT_FLOAT_EQ(views[i]->duration, c.durations[i]);
      views[i]->AddViewComplete(
          this, [&, i](TabView&) { arrived[i] = static_cast<int>(world().time().frameCount); });
    }
    step(220);
    EXPECT_EQ(arrived, c.arrivalFrames);
  }
}

TEST_F(TabsPlayer, MarkerTravelsFromTheFirstTinesLengthAboveTheEndWithItsMeshPushedAhead) {
  build({testing::Song({{2}, {}})});
  step();
  TabView& view = *active()[0];
  // Tab 2 is tine index 1, so this is the end the marker travels to.
  const Vector3 end = models[4].tines[1]->EndBone->transform().position();
  // The path starts exactly at the tine's start, 4 above its end, and runs straight down.
  EXPECT_NEAR(view.transform().position().y - end.y, 4 * (1 - 1.0f / 192), 1e-4f);
  step(95); // 96 updates: 1.5 s
  // 1.5 s of a 3 s path. The marker still has 2 of its 4 units to go, while its mesh, 2 units
  // ahead, is already level with the tine's end.
  EXPECT_FLOAT_EQ(view.progress, 0.5f);
  EXPECT_NEAR(view.transform().position().y, end.y + 2, 1e-4f);
  EXPECT_NEAR(view.World().y, end.y + 2 - 2, 1e-4f) << "mesh 2 local units ahead, downwards";
  EXPECT_FALSE(view.FinalState());
}

TEST_F(TabsPlayer, PathLengthIsTheFirstTinesWhateverTheTargetTine) {
  build({testing::Song({{2}, {}})});
  // Done before the first step, so the marker starts against the longer tine. It must still start
  // only 4 above the end, the length of the first tine, and not 8.
  models[4].tines[1]->EndBone->transform().setLocalPosition({0, -8, 0}); // twice as long
  step();
  TabView& view = *active()[0];
  const Vector3 end = models[4].tines[1]->EndBone->transform().position();
  const Vector3 start = models[4].tines[1]->Bone->transform().position();
  // Halfway along the long tine; markers of equal duration move at equal speed.
  EXPECT_NEAR(view.transform().position().y - end.y, 4 * (1 - 1.0f / 192), 1e-4f);
  EXPECT_NEAR(start.y - end.y, 8, 1e-4f);
}

TEST_F(TabsPlayer, OffsetWrapsTabNumbersOntoTheTines) {
  // Tab 16 gives 16 - 1 + 2 = 17, which wraps to 0 on 17 tines, and tab 1 gives 1 - 1 + 2 = 2.
  build({testing::Song({{16, 1}, {}}, 17)}, {17}, [](TabsController& p) { p.offset = 2; });
  step();
  const std::vector<TabView*> views = active();
  ASSERT_EQ(views.size(), 2u);
  EXPECT_EQ(views[0]->IndexId, 0);
  EXPECT_EQ(views[1]->IndexId, 2);
  EXPECT_EQ(views[1]->destination.get(), models[17].tines[2]->EndBone.get());
}

// (offset + n - 1) mod 17 without overflow: the largest number wraps as any other; 1 - offset is
// the lowest that addresses a tine.
TEST_F(TabsPlayer, TheWrapHoldsForTheLargestNumbersAndStopsBelowTheFirstTine) {
  build({testing::Song({{INT32_MAX, -10, -11}, {}}, 17)}, {17},
        [](TabsController& p) { p.offset = 11; });
  step();
  const std::vector<TabView*> views = active();
  ASSERT_EQ(views.size(), 2u);
  EXPECT_EQ(views[0]->IndexId, 1) << "(11 + 2147483647 - 1) mod 17";
  EXPECT_EQ(views[1]->IndexId, 0);
  EXPECT_EQ(Tabs::TineOfTab(INT32_MIN, 17), -1);
  EXPECT_EQ(Tabs::TineOfTab(INT32_MAX, 17), 7);
}

TEST_F(TabsPlayer, WaitForUserFreezesUntilTheTineIsPlayed) {
  // Step 0 to tine 0, then one to tine 1 every step.
  build({testing::Song({{1}, {2}, {2}, {2}})}, {4}, [](TabsController& p) { p.WaitUser(true); });
  // The first marker starts in frame 1 and needs 192 updates, so the clock stops in frame 192.
  stepUntil([&] { return player->timeScale == 0; });
  EXPECT_EQ(world().time().frameCount, 192u);
  TabView* waiting = player->stuckHead(0);
  ASSERT_NE(waiting, nullptr);
  EXPECT_TRUE(waiting->object().activeSelf());
  const float clock = player->Progress();
  const std::int32_t next = player->Step();
  TabView* moving = player->stuckHead(1);
  const float movingAt = moving->progress;
  const float alpha = waiting->color().a;
  step(10);
  EXPECT_EQ(player->Progress(), clock);
  EXPECT_EQ(player->Step(), next) << "no step is taken while frozen";
  EXPECT_EQ(moving->progress, movingAt) << "markers freeze with the clock";
  EXPECT_NE(waiting->color().a, alpha) << "the waiting marker keeps blinking";

  // The waiting marker is still at the tine's end, so the next frame stops the clock again after
  // advancing it by one frame.
  play(2); // a wrong tine resumes for one frame only
  EXPECT_EQ(player->timeScale, 1);
  step();
  EXPECT_EQ(player->timeScale, 0);
  EXPECT_FLOAT_EQ(player->Progress(), clock + kFrame);

  // The four-step song has wrapped by now, so younger markers for tine 0 are queued behind the
  // waiting one. Playing the tine must remove just the head.
  const std::size_t queued = player->stuckCount(0);
  play(0);
  EXPECT_FALSE(waiting->object().activeSelf());
  EXPECT_EQ(player->stuckCount(0), queued - 1);
  EXPECT_NE(player->stuckHead(0), waiting);
  // Stays short of the next stop: the marker for step 1 started in frame 16 and arrives at frame
  // 207 of the song clock, which has reached only 198 here.
  step(5);
  EXPECT_EQ(player->timeScale, 1);
  EXPECT_FLOAT_EQ(player->Progress(), clock + 6 * kFrame);
}

TEST_F(TabsPlayer, PlayedTineRemovesItsOldestMarkerOnlyPastMinProgressView) {
  // Two markers to tine 0, a step (16 frames) apart.
  build({testing::Song({{1}, {1}, {}, {}})});
  step(17);
  ASSERT_EQ(player->stuckCount(0), 2u);
  TabView* oldest = player->stuckHead(0);
  step(38 - 17); // 38 updates: 0.198 of the path
  EXPECT_LT(oldest->progress, 0.2f);
  play(0);
  EXPECT_TRUE(oldest->object().activeSelf());
  EXPECT_EQ(player->stuckCount(0), 2u);
  // Stops before frame 64, where the song wraps and a third marker would join the queue. The
  // younger marker started in frame 16, so it has had 43 updates, 0.224 of its path.
  step(58 - 38); // 58 updates: 0.302 of the path
  EXPECT_GT(oldest->progress, 0.3f);
  play(0);
  EXPECT_FALSE(oldest->object().activeSelf());
  ASSERT_EQ(player->stuckCount(0), 1u);
  EXPECT_NE(player->stuckHead(0), oldest);
  EXPECT_LT(player->stuckHead(0)->progress, 0.25f) << "the younger one stays";
}

TEST_F(TabsPlayer, FinishedMarkerLeavesItsQueueEvenBehindASlowerOne) {
  // The chord's third marker (3.225 s) to tine 2 is overtaken by a 3.0 s one started a frame later.
  auto song = testing::Song({{1, 2, 3}, {3}, {}});
  song->tabs[0].skip = true;
  song->tabs[2].useTime = true;
  song->tabs[2].time = 10;
  build({song});
  step(2);
  ASSERT_EQ(player->stuckCount(2), 2u);
  TabView* slow = player->stuckHead(2);
  // This is frame 194. The fast marker started in frame 2 and arrived in frame 193, while the slow
  // one needs until frame 207. The queue is in start order, so the finished marker has to be taken
  // out from behind the head.
  step(192); // the fast one arrived and finished
  EXPECT_TRUE(slow->object().activeSelf());
  EXPECT_EQ(player->stuckCount(2), 1u);
  EXPECT_EQ(player->stuckHead(2), slow);
}

TEST_F(TabsPlayer, PreviewPlaysEachNoteOnArrivalEvenWithHiddenMarkers) {
  build({testing::Song({{1}, {3}, {}})}, {4}, [](TabsController& p) {
    p.preview = true;
    p.hideTabViewOnPreview = true;
    p.WaitUser(true); // preview wins at the tine's end
  });
  step();
  TabView* first = active()[0];
  EXPECT_FALSE(first->renderer->enabled());
  // After 191 of 192 updates nothing may have sounded yet, so the note belongs to the arrival and
  // not to the approach.
  step(190);
  EXPECT_TRUE(played.empty());
  EXPECT_GT(first->progress, 0.99f) << "hidden markers still travel";
  step();
  EXPECT_EQ(played, std::vector<int>{0});
  EXPECT_FALSE(first->object().activeSelf());
  // The second marker started in frame 16 and arrives in frame 207, inside these 16 frames.
  // WaitUser would have stopped the clock at the first arrival, so a timeScale of 1 shows that
  // preview took precedence.
  step(16);
  EXPECT_EQ(played, (std::vector<int>{0, 2}));
  EXPECT_EQ(player->timeScale, 1);
}

TEST_F(TabsPlayer, RepeatsCountPassesWithoutPlayAll) {
  build({testing::Song({{1}, {2}, {3}, {4}, {1}})});
  std::vector<std::int32_t> wraps;
  std::int32_t seen = 0;
  // One frame more than three passes of 80 frames. A pass counts as done when its last step is
  // taken, not when that step has run out, so a fourth count would come only in frame 304.
  for (int i = 0; i < 5 * 16 * 3 + 1; ++i) {
    step();
    if (player->repeatsDone() != seen)
      wraps.push_back(seen = player->repeatsDone());
  }
  // Five steps of 16 frames: the last step of each pass is taken in frames 64, 144, 224.
  EXPECT_EQ(wraps, (std::vector<std::int32_t>{1, 2, 3}));
  EXPECT_TRUE(player->isActiveAndEnabled());
}

TEST_F(TabsPlayer, PlayAllMovesOnInTheFrameThatStartsTheLastStepOfTheFinalPass) {
  auto a = testing::Song({{1}, {1}, {1}, {1}, {2}});
  a->repeats = 2;
  auto b = testing::Song({{3}, {4}});
  auto c = testing::Song({{4}});
  build({a, b, c}, {4}, [](TabsController& p) { p.playAll = true; });
  // Step 4 of pass 2 is the tenth step: taken in frame 9 * 16 + 1 (the first frame takes step 0).
  step(9 * 16);
  EXPECT_EQ(player->activeTrackId, 0);
  EXPECT_GT(activeCount(), 0u);
  step();
  EXPECT_EQ(player->activeTrackId, 1);
  EXPECT_EQ(player->activeTrack, b);
  EXPECT_EQ(activeCount(), 0u) << "the switch removes the markers it just started";
  EXPECT_EQ(player->Step(), 0);
  step();
  ASSERT_EQ(activeCount(), 1u);
  EXPECT_EQ(active()[0]->IndexId, 2);
  // b has one pass of two steps, c one of one step; after c comes a again.
  step(16);
  EXPECT_EQ(player->activeTrackId, 2);
  EXPECT_EQ(activeCount(), 0u);
  step();
  EXPECT_EQ(player->activeTrackId, 0);
  EXPECT_EQ(player->activeTrack, a);
}

TEST_F(TabsPlayer, StepColoursCycleWithoutTheLastColour) {
  const Color c0{1, 0, 0, 1}, c1{0, 1, 0, 1}, c2{0, 0, 1, 1}, c3{1, 1, 0, 1};
  struct Case {
    std::vector<Color> colors;
    std::vector<Color> expected;
  };
  const Color cyan{0, 1, 1, 1};
  // With n colours the step index is taken modulo n - 1: four colours give 0, 1, 2, 0, 1 and the
  // last is never used. An empty list leaves the markers cyan.
  const Case cases[] = {{{c0, c1, c2, c3}, {c0, c1, c2, c0, c1}},
                        {{}, {cyan, cyan, cyan, cyan, cyan}}};
  for (const Case& c : cases) {
    resetWorld();
    TabsController::UseSettings(world(), settings);
    build({testing::Song({{1}, {2}, {3}, {4}, {1}})}, {4},
          [&](TabsController& p) { p.colors = c.colors; });
    std::vector<Color> got;
    for (int s = 0; s < 5; ++s) {
      // Samples frames 1, 17, 33, 49 and 65. The steps are taken in frames 1, 16, 32, 48 and 64,
      // so each sample finds one new marker at the back of the list.
      step(s == 0 ? 1 : 16);
      TabView* newest = active().back();
      got.push_back(newest->renderer->ColorOf(colorId()));
    }
    EXPECT_EQ(got, c.expected);
  }
}

TEST_F(TabsPlayer, NotesHintsChoosesTheOverlayAndWritesTheVisibilityKeys) {
  struct Case {
    int hints;
    int notes;
    std::vector<std::pair<const char*, int>> keys;
    bool num, lbl;
  };
  // The 11-tine model uses the key prefix 10 and is stored as NumberOfNotes 10, while the 15-tine
  // model keeps its own number. Hints 0 shows no overlay, 1 the labels and 2 the numbers, and only
  // the matching key of the active model becomes 1.
  const Case cases[] = {
      {0,
       11,
       {{"10NumVis", 0}, {"10LVis", 0}, {"15NumVis", 0}, {"NumberOfNotes", 10}},
       false,
       false},
      {1, 11, {{"10LVis", 1}, {"10NumVis", 0}, {"15LVis", 0}, {"NumberOfNotes", 10}}, false, true},
      {2,
       15,
       {{"15NumVis", 1}, {"15LVis", 0}, {"10NumVis", 0}, {"NumberOfNotes", 15}},
       true,
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.hints);
    resetWorld();
    TabsController::UseSettings(world(), settings);
    settings.set("NotesHints", c.hints);
    // 7 is neither of the values the player writes, so a key left untouched would show. The 17
    // keys must be cleared even though this case builds no 17-tine model.
    settings.set("10LVis", 7);
    settings.set("17NumVis", 7);
    build({testing::Song({{1}}, c.notes)}, {11, 15});
    // The fallback -1 keeps a key that was never written apart from one written as 0.
    for (const auto& [key, value] : c.keys)
      EXPECT_EQ(settings.get(key, -1), value) << key;
    EXPECT_EQ(settings.get("17NumVis", -1), 0);
    EXPECT_EQ(settings.get("17LVis", -1), 0);
    const Model& shown = models[c.notes];
    const Model& other = models[c.notes == 11 ? 15 : 11];
    EXPECT_TRUE(shown.ctrl->object().activeSelf());
    EXPECT_FALSE(other.ctrl->object().activeSelf());
    EXPECT_EQ(NoteController::ActiveInstance(world()), shown.ctrl);
    EXPECT_EQ(shown.num->activeSelf(), c.num);
    EXPECT_EQ(shown.lbl->activeSelf(), c.lbl);
    EXPECT_EQ(TabsController::TRACK_NOTES(world()), c.notes);
  }
}

TEST_F(TabsPlayer, EnablingAnotherModelRestartsTheSong) {
  build({testing::Song({{1}, {2}, {3}, {4}})}, {4, 5});
  step(40);
  ASSERT_GT(activeCount(), 0u);
  ASSERT_EQ(player->Step(), 3);
  // Enabling the model restarts the song inside this call: no frame runs before the checks below.
  models[5].ctrl->object().setActive(true);
  EXPECT_EQ(activeCount(), 0u);
  EXPECT_EQ(player->Step(), 0);
  EXPECT_EQ(player->Progress(), 0);
  EXPECT_EQ(player->nextStepTime(), 0);
  models[5].ctrl->object().setActive(false); // disabling one does nothing
  EXPECT_EQ(player->Step(), 0);
}

TEST_F(TabsPlayer, StepSetterMakesTheFollowingStepNextOneStepFromNow) {
  build({testing::Song({{1}, {2}, {3}, {4}, {1}, {2}, {3}})});
  step(20);
  player->Step(4);
  EXPECT_EQ(player->Step(), 5);
  EXPECT_FLOAT_EQ(player->nextStepTime(), 19 * kFrame + 0.25f) << "the first frame kept 0";
  const std::size_t before = activeCount();
  step(16);
  ASSERT_EQ(activeCount(), before + 1);
  EXPECT_EQ(active().back()->IndexId, 1) << "step 5 names tab 2";
  EXPECT_EQ(player->Step(), 6);
}

TEST_F(TabsPlayer, HalfTimeScaleKeepsPlainStepsInRealTimeAndSlowsEverythingElse) {
  auto song = testing::Song({{1}, {2}, {3}, {}});
  song->tabs[2].useTime = true;
  song->tabs[2].time = 0.25f;
  song->tabs[3].useTime = true;
  song->tabs[3].time = 100;
  build({song});
  player->timeScale = 0.5f;
  std::vector<std::uint64_t> starts;
  TabView* first = nullptr;
  int firstArrived = 0;
  for (int i = 0; i < 500; ++i) {
    const std::size_t before = activeCount();
    step();
    if (activeCount() > before)
      starts.push_back(world().time().frameCount);
    if (!first && activeCount() > 0) {
      first = active()[0];
      first->AddViewComplete(
          this, [&](TabView&) { firstArrived = static_cast<int>(world().time().frameCount); });
    }
  }
  // Plain steps 0.25 s of real time apart (16 frames); the step of its own 0.25 s lasts 0.5 s.
  EXPECT_EQ(starts, (std::vector<std::uint64_t>{1, 17, 33}));
  EXPECT_EQ(player->nextStepTime(), 0.125f + 0.125f + 0.25f + 100);
  EXPECT_EQ(firstArrived, 384) << "a 3 s marker takes 6 s";
  EXPECT_NEAR(player->Progress(), 499 * kFrame * 0.5f, 1e-4f);
}

TEST_F(TabsPlayer, MarkerPassToleratesMarkersFinishingDuringIt) {
  // Four markers started a frame apart (skipped steps): they arrive in frames 192 to 195.
  auto song = testing::Song({{1}, {2}, {3}, {4}, {}});
  for (int i = 0; i < 4; ++i)
    song->tabs[static_cast<std::size_t>(i)].skip = true;
  song->tabs[4].useTime = true;
  song->tabs[4].time = 100;
  build({song});
  // One frame before the first arrival, so the next step() runs the callback in the middle of the
  // marker pass.
  step(191);
  std::vector<TabView*> views = active();
  ASSERT_EQ(views.size(), 4u);
  // The first to arrive ends the one after it and the last one while the pass runs.
  views[0]->AddViewComplete(this, [&](TabView&) {
    views[1]->object().setActive(false);
    views[3]->object().setActive(false);
  });
  std::vector<float> before;
  for (TabView* v : views)
    before.push_back(v->currentTime());
  step();
  EXPECT_FALSE(views[0]->object().activeSelf());
  EXPECT_FALSE(views[1]->object().activeSelf());
  EXPECT_FALSE(views[3]->object().activeSelf());
  EXPECT_EQ(views[1]->currentTime(), before[1]) << "ended before its turn: not advanced";
  EXPECT_EQ(views[2]->currentTime(), before[2] + kFrame) << "advanced exactly once";
  EXPECT_EQ(active(), std::vector<TabView*>{views[2]});
  for (int t = 0; t < 4; ++t)
    EXPECT_EQ(player->stuckCount(t), t == 2 ? 1u : 0u) << t;
}

TEST_F(TabsPlayer, SongWithoutStepsDisablesThePlayerAtItsFirstDueStep) {
  // A default Tabs has 11 tines, so the model built here has to match.
  build({std::make_shared<Tabs>()}, {11});
  EXPECT_TRUE(TabsController::IS_TRACK(world()));
  EXPECT_EQ(TabsController::Instance(world()), player);
  step();
  EXPECT_FALSE(player->enabled());
  EXPECT_FALSE(TabsController::IS_TRACK(world()));
  EXPECT_EQ(TabsController::Instance(world()), player) << "not cleared on disable";
  EXPECT_EQ(activeCount(), 0u);
}

TEST_F(TabsPlayer, PlayAllGoesOnPastASongWithoutSteps) {
  auto empty = std::make_shared<Tabs>();
  // Matches the only model built, since a new Tabs would ask for 11 tines.
  empty->totalNotes = 4;
  auto b = testing::Song({{3}, {4}});
  build({empty, b}, {4}, [](TabsController& p) { p.playAll = true; });
  step();
  EXPECT_TRUE(player->isActiveAndEnabled()) << "the song's end disabled it; the switch enables it";
  EXPECT_TRUE(TabsController::IS_TRACK(world()));
  EXPECT_EQ(player->activeTrack, b);
  step();
  ASSERT_EQ(activeCount(), 1u);
  EXPECT_EQ(active()[0]->IndexId, 2);
  // After b's two steps comes the empty song, and at once b again.
  step(16 + 1);
  EXPECT_EQ(player->activeTrack, b);
  step();
  ASSERT_GE(activeCount(), 1u);
  EXPECT_EQ(active().back()->IndexId, 2) << "b starts over";
}

TEST_F(TabsPlayer, MarkersComeFromAPoolOfThirtyTwoUnderTheRoot) {
  // 40 single-note skipped steps: all in use at once, so the pool makes 8 more.
  std::vector<std::vector<std::int32_t>> steps(40, std::vector<std::int32_t>{1});
  auto song = testing::Song(steps);
  for (auto& s : song->tabs)
    s.skip = true;
  build({song});
  EXPECT_EQ(player->pool()->createdCount(), 32u);
  EXPECT_EQ(player->root->childCount(), 32u);
  step(40);
  EXPECT_EQ(activeCount(), 40u);
  EXPECT_EQ(player->pool()->createdCount(), 40u);
  EXPECT_EQ(player->stuckCount(0), 40u);
  EXPECT_NE(active()[0]->renderer.get(), player->templateView->renderer.get())
      << "each marker has its own renderer";
  // Ends all markers at once: the list and the tine's queue are emptied, and the pool keeps the 8
  // extra markers, so 40 are free afterwards.
  player->FreeTabs();
  EXPECT_EQ(activeCount(), 0u);
  EXPECT_EQ(player->stuckCount(0), 0u);
  EXPECT_EQ(player->pool()->freeCount(), 40u);
}

} // namespace
} // namespace kalimba
