/*
 * Shows the result box once a song's first pass is scored, and keeps each song's best result in
 * the settings. onAfterFrame watches the player and acts on changes only: Show when the score
 * becomes complete, Hide when a new run begins. Show reads the old best, lets KeepBest replace it,
 * then fills the labels. KeepBest and ReadBest share one text form, six counts in a fixed order,
 * so a change to one needs the same change in the other.
 */
#include "hosts/app/lesson_score_board.h"

#include <cmath>
#include <cstdio>

#include "platform/data/component_types.h"
#include "platform/data/settings_store.h"
#include "platform/ui/ui_button.h"
#include "platform/ui/ui_label.h"
#include "tabs/tabs.h"
#include "tabs/tabs_controller.h"

namespace kalimba::app {

namespace {

void setText(UiLabel* label, const std::string& text) {
  if (label)
    label->text = text;
}

// Halves round away from zero: an accuracy of 0.625 shows as 63.
int percent(const ScoreCounts& c) {
  return static_cast<int>(std::lround(c.accuracy() * 100));
}

// 201 hits of 400 against 50 of 100 both show as 50%, but 201 * 100 = 20100 beats 50 * 400 =
// 20000. Both sides need steps above zero, which KeepBest and ReadBest see to.
bool better(const ScoreCounts& a, const ScoreCounts& b) {
  // Cross-multiplied, so accuracies that round alike still compare exactly.
  const long ah = long{a.hit} * b.steps(), bh = long{b.hit} * a.steps();
  // An equal share of hits is settled by the longer run; a full tie is not better, so the older
  // result stays.
  return ah != bh ? ah > bh : a.longestRun > b.longestRun;
}

} // namespace

std::string LessonScoreBoard::BestKey(const std::string& songName) {
  // A settings key holds no '=' and no line break; any name still has its own key.
  std::string key = "Best:";
  // The cast matters where char is signed: bytes of UTF-8 letters would be negative there and turn
  // into '_'.
  for (const char c : songName)
    key += c == '=' || static_cast<unsigned char>(c) < 0x20 ? '_' : c;
  return key;
}

LessonScoreBoard::Best LessonScoreBoard::ReadBest(const SettingsStore& settings,
                                                  const std::string& songName) {
  Best out;
  const std::optional<std::string> text = settings.text(BestKey(songName));
  if (!text)
    return out;
  ScoreCounts& c = out.counts;
  // Catches anything but blanks after the sixth number: "5 1 0 2 0 3 x" makes sscanf return 7, not
  // 6, and the value is refused.
  char rest = 0;
  // A value spoilt by hand counts as no best; the next lesson writes a good one.
  const int read = std::sscanf(text->c_str(), "%d %d %d %d %d %d %c", &c.hit, &c.early, &c.late,
                               &c.missed, &c.wrong, &c.longestRun, &rest);
  out.kept = read == 6 && c.hit >= 0 && c.early >= 0 && c.late >= 0 && c.missed >= 0 &&
             c.wrong >= 0 && c.longestRun >= 0 && c.longestRun <= c.hit && c.steps() > 0;
  // Clears what a half-read value left behind, so callers get zeros with `kept` false.
  if (!out.kept)
    out.counts = {};
  return out;
}

bool LessonScoreBoard::KeepBest(SettingsStore& settings, const std::string& songName,
                                const ScoreCounts& score) {
  if (score.steps() <= 0)
    return false;
  const Best kept = ReadBest(settings, songName);
  if (kept.kept && !better(score, kept.counts))
    return false;
  // Six ints of at most 11 characters, five spaces and the end mark take 72 bytes.
  char text[96];
  std::snprintf(text, sizeof text, "%d %d %d %d %d %d", score.hit, score.early, score.late,
                score.missed, score.wrong, score.longestRun);
  settings.setText(BestKey(songName), text);
  return true;
}

void LessonScoreBoard::onStarted() {
  if (UiButton* b = close.get())
    closing_ = b->clickList.add([this] { Hide(); });
  Hide();
}

void LessonScoreBoard::onDestroyed() {
  if (UiButton* b = close.get())
    b->clickList.remove(closing_);
}

void LessonScoreBoard::onAfterFrame() {
  const TabsController* p = player.get();
  if (!p)
    return;
  // `activeTrack` is tested first because Show takes the song's name from it.
  const bool complete =
      p->activeTrack && !p->InPreview() && p->ScoreComplete() && p->Score().Counts().steps() > 0;
  if (complete && !scored_) {
    // Stays set when the user closes the box, so the same result doesn't open again on the next
    // frame.
    scored_ = true;
    Show(*p);
  } else if (!complete && scored_ && p->isActiveAndEnabled()) {
    // The song started again: its new run is scored afresh.
    scored_ = false;
    Hide();
  }
}

void LessonScoreBoard::Show(const TabsController& p) {
  const ScoreCounts& c = p.Score().Counts();
  const std::string& name = p.activeTrack->Name;
  SettingsStore& settings = TabsController::Settings(world());
  // Must come before KeepBest, which may overwrite the stored value; the heading needs to know
  // whether there was an earlier best to beat.
  const Best before = ReadBest(settings, name);
  const bool newBest = KeepBest(settings, name, c);
  char line[160];
  setText(heading.get(), newBest && before.kept ? "New best!" : "Your score");
  std::snprintf(line, sizeof line, "%d hit  %d early  %d late", c.hit, c.early, c.late);
  setText(counts.get(), line);
  std::snprintf(line, sizeof line, "%d missed  %d wrong tine", c.missed, c.wrong);
  setText(misses.get(), line);
  std::snprintf(line, sizeof line, "Accuracy %d%%, longest run %d", percent(c), c.longestRun);
  setText(summary.get(), line);
  // Without a new best there was a kept one, since onAfterFrame lets only scores with steps
  // through, so `before.counts` is filled here.
  const ScoreCounts& b = newBest ? c : before.counts;
  std::snprintf(line, sizeof line, "Best so far: %d%%, longest run %d", percent(b), b.longestRun);
  setText(best.get(), line);
  if (SceneObject* o = box.get())
    o->setActive(true);
}

void LessonScoreBoard::Hide() {
  if (SceneObject* o = box.get(); o && o->activeSelf())
    o->setActive(false);
}

void LessonScoreBoard::registerType() {
  ComponentTypes::add<LessonScoreBoard>("LessonScoreBoard")
      .field("player", &LessonScoreBoard::player)
      .field("box", &LessonScoreBoard::box)
      .field("heading", &LessonScoreBoard::heading)
      .field("counts", &LessonScoreBoard::counts)
      .field("misses", &LessonScoreBoard::misses)
      .field("summary", &LessonScoreBoard::summary)
      .field("best", &LessonScoreBoard::best)
      .field("close", &LessonScoreBoard::close);
}

} // namespace kalimba::app
