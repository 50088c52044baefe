#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tabs/lesson_score.h"
#include "tests/tabs/player_fixture.h"

namespace kalimba {
namespace {

struct Strike {
  int tine;
  float at; // song time
};

struct Scored {
  std::vector<Verdict> verdicts;
  ScoreCounts counts;
};

// One step per entry of `steps` (its tines and their due times), the strikes in time order, the
// clock advanced to each strike and then far past the last step.
Scored score(const std::vector<std::vector<std::pair<int, float>>>& steps,
             const std::vector<Strike>& strikes, bool byTinesOnly = false) {
  LessonScore s;
  s.Reset(byTinesOnly);
  Scored out;
  s.onVerdict = [&](std::int32_t, Verdict v, float) { out.verdicts.push_back(v); };
  for (std::size_t i = 0; i < steps.size(); ++i)
    for (const auto& [tine, due] : steps[i])
      s.Expect(static_cast<std::int32_t>(i), tine, due);
  for (const Strike& k : strikes) {
    s.Advance(k.at);
    s.Strike(k.tine, k.at);
  }
  if (!byTinesOnly)
    s.Advance(100);
  s.Finish(100);
  out.counts = s.Counts();
  return out;
}

TEST(LessonScore, StrikeOffsetsAgainstTheDueArrivalGiveTheVerdicts) {
  using V = Verdict;
  struct Case {
    const char* name;
    std::vector<std::vector<std::pair<int, float>>> steps;
    std::vector<Strike> strikes;
    bool byTinesOnly;
    std::vector<V> expected;
  };
  const std::vector<std::pair<int, float>> one{{3, 2.0f}};
  // A chord of three: its markers arrive 0.075 s and 0.225 s apart.
  const std::vector<std::pair<int, float>> chord{{1, 2.0f}, {4, 2.075f}, {6, 2.225f}};
  const Case cases[] = {
      {"on time", {one}, {{3, 2.0f}}, false, {V::HIT}},
      {"90 ms early", {one}, {{3, 1.91f}}, false, {V::HIT}},
      {"90 ms late", {one}, {{3, 2.09f}}, false, {V::HIT}},
      {"110 ms early", {one}, {{3, 1.89f}}, false, {V::EARLY}},
      {"110 ms late", {one}, {{3, 2.11f}}, false, {V::LATE}},
      {"300 ms late", {one}, {{3, 2.3f}}, false, {V::LATE}},
      {"390 ms early", {one}, {{3, 1.61f}}, false, {V::EARLY}},
      {"450 ms late is no strike of the step", {one}, {{3, 2.45f}}, false, {V::MISSED}},
      {"not struck", {one}, {}, false, {V::MISSED}},
      {"a wrong tine on time", {one}, {{2, 2.0f}}, false, {V::WRONG}},
      {"a wrong tine as well", {one}, {{3, 2.0f}, {5, 2.02f}}, false, {V::WRONG}},
      {"a chord on time", {chord}, {{1, 2.0f}, {4, 2.08f}, {6, 2.22f}}, false, {V::HIT}},
      {"a chord struck at once, before its last marker",
       {chord},
       {{1, 2.1f}, {4, 2.1f}, {6, 2.1f}},
       false,
       {V::EARLY}},
      {"a chord one tine short", {chord}, {{1, 2.0f}, {4, 2.08f}}, false, {V::MISSED}},
      {"a chord's tine late", {chord}, {{1, 2.0f}, {4, 2.08f}, {6, 2.4f}}, false, {V::LATE}},
      {"a chord with a wrong tine", {chord}, {{1, 2.0f}, {4, 2.08f}, {5, 2.2f}}, false, {V::WRONG}},
      // The same tine in two steps 0.25 s apart: a strike goes to the older step owed it.
      {"a repeated tine",
       {{{3, 2.0f}}, {{3, 2.25f}}},
       {{3, 2.02f}, {3, 2.4f}},
       false,
       {V::HIT, V::LATE}},
      {"a repeated tine struck once",
       {{{3, 2.0f}}, {{3, 2.25f}}},
       {{3, 2.2f}},
       false,
       {V::LATE, V::MISSED}},
      {"a repeated tine struck late twice",
       {{{3, 2.0f}}, {{3, 2.25f}}},
       {{3, 2.3f}, {3, 2.55f}},
       false,
       {V::LATE, V::LATE}},
      // Waiting for the player the song stands still: only the tines count.
      {"waiting: struck long after", {one}, {{3, 9.0f}}, true, {V::HIT}},
      {"waiting: a chord in any order", {chord}, {{6, 5.0f}, {1, 5.5f}, {4, 7.0f}}, true, {V::HIT}},
      {"waiting: a wrong tine first", {one}, {{2, 3.0f}, {3, 4.0f}}, true, {V::WRONG}},
      {"waiting: never struck", {one}, {}, true, {V::MISSED}},
      {"waiting: steps in turn",
       {{{3, 2.0f}}, {{2, 2.25f}}},
       {{3, 4.0f}, {2, 6.0f}},
       true,
       {V::HIT, V::HIT}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(score(c.steps, c.strikes, c.byTinesOnly).verdicts, c.expected);
  }
}

TEST(LessonScore, CountsAccuracyAndTheLongestRunOfHits) {
  // hit, hit, late, hit, hit, hit, missed, wrong
  std::vector<std::vector<std::pair<int, float>>> steps;
  for (int i = 0; i < 8; ++i)
    steps.push_back({{i % 2, 1.0f * static_cast<float>(i)}});
  const Scored s =
      score(steps, {{0, 0.0f}, {1, 1.0f}, {0, 2.2f}, {1, 3.0f}, {0, 4.0f}, {1, 5.0f}, {0, 7.0f}});
  EXPECT_EQ(s.counts.hit, 5);
  EXPECT_EQ(s.counts.late, 1);
  EXPECT_EQ(s.counts.early, 0);
  EXPECT_EQ(s.counts.missed, 1);
  EXPECT_EQ(s.counts.wrong, 1);
  EXPECT_EQ(s.counts.steps(), 8);
  EXPECT_EQ(s.counts.longestRun, 3);
  EXPECT_DOUBLE_EQ(s.counts.accuracy(), 5.0 / 8.0);
}

TEST(LessonScore, AnEndedLessonScoresWhatWasDueAndDropsWhatWasToCome) {
  LessonScore s;
  s.Reset(false);
  s.Expect(0, 1, 1.0f);
  s.Expect(1, 2, 5.0f);
  s.Strike(1, 1.0f);
  s.Finish(2.0f);
  EXPECT_EQ(s.Counts().hit, 1);
  EXPECT_EQ(s.Counts().steps(), 1);
  EXPECT_EQ(s.openSteps(), 0u);
}

// The player scores its first pass: a strike at the clock's time against each marker's arrival.
class PlayerScore : public testing::PlayerFixture {
protected:
  // Plays every tine `offset` seconds of song clock after its marker's arrival (tempo 0.5: a
  // step each 0.25 s; a marker arrives 3 s of clock after its step, one frame early as it moves
  // in its first frame), until the first pass is scored. Waiting for the player, the clock
  // stands still at an arrival: the tines due are played after a second of waiting.
  ScoreCounts playAt(float offset, const std::vector<std::vector<std::int32_t>>& steps,
                     bool preview = false, bool waitUser = false) {
    resetWorld();
    TabsController::UseSettings(world(), settings);
    build({testing::Song(steps)}, {8}, [&](TabsController& p) {
      p.preview = preview;
      p.WaitUser(waitUser);
    });
    struct Due {
      int tine;
      float at;
    };
    std::vector<Due> dues;
    // The markers of a chord of three or more take 0.075 s, 0.225 s ... longer.
    for (std::size_t k = 0; k < steps.size(); ++k)
      for (std::size_t i = 0; i < steps[k].size(); ++i) {
        const float delay = steps[k].size() >= 3 ? 0.075f * static_cast<float>(i * (i + 1) / 2) : 0;
        dues.push_back(
            {steps[k][i] - 1, 0.25f * static_cast<float>(k) + 3.0f + delay - 1.0f / 64 + offset});
      }
    int frozenFor = 0;
    // Preview scores nothing: it runs until its first notes have played.
    for (int frame = 0; frame < 3000 && (preview ? frame < 300 : !player->ScoreComplete());
         ++frame) {
      frozenFor = player->timeScale > 0 ? 0 : frozenFor + 1;
      const float reached =
          waitUser ? (frozenFor >= 64 ? player->Progress() + 1.0f / 64 : -1) : player->Progress();
      for (Due& d : dues)
        if (d.tine >= 0 && reached >= d.at - 1e-4f) {
          play(d.tine);
          d.tine = -1;
        }
      step();
    }
    return player->Score().Counts();
  }
};

TEST_F(PlayerScore, FirstPassIsScoredAgainstTheMarkersArrival) {
  const std::vector<std::vector<std::int32_t>> song{{1}, {2}, {3, 5}, {}, {4}, {1, 2, 6}};
  struct Case {
    const char* name;
    float offset;
    int hit, early, late;
  };
  const Case cases[] = {
      {"on arrival", 0, 5, 0, 0}, {"200 ms early", -0.2f, 0, 5, 0}, {"300 ms late", 0.3f, 0, 0, 5}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const ScoreCounts s = playAt(c.offset, song);
    EXPECT_TRUE(player->ScoreComplete());
    EXPECT_EQ(s.steps(), 5) << "a rest is not scored";
    EXPECT_EQ(s.hit, c.hit);
    EXPECT_EQ(s.early, c.early);
    EXPECT_EQ(s.late, c.late);
  }
}

TEST_F(PlayerScore, WaitingForThePlayerScoresTheTinesAndPreviewScoresNothing) {
  const std::vector<std::vector<std::int32_t>> song{{1}, {2, 3}, {4}};
  // A second after arrival: the song waited, so every step is a hit.
  ScoreCounts s = playAt(0, song, false, true);
  EXPECT_EQ(s.hit, 3);
  EXPECT_EQ(s.steps(), 3);
  s = playAt(0, song, true);
  EXPECT_EQ(s.steps(), 0);
  EXPECT_FALSE(played.empty()) << "the preview played the notes itself";
}

} // namespace
} // namespace kalimba
