/*
 * Turns the strikes of a lesson into one verdict per step. Expect() queues a step with its tines,
 * Strike() marks a tine or flags a step as wrong, and CloseFront() judges, counts and reports the
 * oldest step. Advance() and Finish() close steps by the clock; in the waiting mode Strike()
 * closes them itself. open_ and tines_ are queues in step: the front step owns the first `tines`
 * entries of tines_, so both must lose their front together.
 */
#include "tabs/lesson_score.h"

#include <algorithm>
#include <cmath>

namespace kalimba {

const char* VerdictName(Verdict v) {
  switch (v) {
  case Verdict::HIT:
    return "hit";
  case Verdict::EARLY:
    return "early";
  case Verdict::LATE:
    return "late";
  case Verdict::MISSED:
    return "missed";
  case Verdict::WRONG:
    return "wrong tine";
  }
  return "?";
}

void LessonScore::Reset(bool byTinesOnly) {
  open_.clear();
  tines_.clear();
  counts_ = {};
  run_ = 0;
  byTinesOnly_ = byTinesOnly;
}

void LessonScore::Expect(std::int32_t step, std::int32_t tine, float due) {
  // Only the newest step is compared, so tines of two steps given alternately would split them
  // into several entries.
  if (open_.empty() || open_.back().step != step)
    open_.push_back(Step{step, 0, due, due, false});
  Step& s = open_.back();
  ++s.tines;
  s.firstDue = std::min(s.firstDue, due);
  s.lastDue = std::max(s.lastDue, due);
  tines_.push_back(Tine{tine, due, false, 0});
}

void LessonScore::Strike(std::int32_t tine, float songTime) {
  if (open_.empty())
    return; // nothing is due: a tine played freely
  // The oldest step still owed this tine takes the strike: a player who runs late on a tine
  // repeated in quick steps is late on each, not on time for the next.
  std::ptrdiff_t best = -1;
  for (std::size_t i = 0; i < tines_.size(); ++i) {
    const Tine& t = tines_[i];
    if (!t.struck && t.tine == tine &&
        (byTinesOnly_ || std::fabs(songTime - t.due) <= kNearWindow)) {
      best = static_cast<std::ptrdiff_t>(i);
      break;
    }
  }
  if (best >= 0) {
    Tine& t = tines_[static_cast<std::size_t>(best)];
    t.struck = true;
    // The offset is negative for an early strike. In the waiting mode it stays 0, so timing cannot
    // make the step early or late.
    t.offset = byTinesOnly_ ? 0.0f : songTime - t.due;
  } else if (const std::int32_t s = byTinesOnly_ ? 0 : NearestStep(songTime); s >= 0) {
    // The flag outlasts later correct strikes: the step closes as WRONG even when all its tines
    // are struck.
    open_[static_cast<std::size_t>(s)].wrong = true;
  }
  // Waiting for the player, a step is done once all its tines are struck.
  while (byTinesOnly_ && !open_.empty() &&
         std::all_of(tines_.begin(), tines_.begin() + open_.front().tines,
                     [](const Tine& t) { return t.struck; }))
    CloseFront();
}

void LessonScore::Advance(float songTime) {
  // Steps close in the order they were expected, so the verdicts come in the song's order.
  while (!byTinesOnly_ && !open_.empty() && songTime > open_.front().lastDue + kNearWindow)
    CloseFront();
}

void LessonScore::Finish(float songTime) {
  // Ending at 10.0, a step first due at 10.3 is closed (its window opened at 9.9), while one due
  // at 10.5 is dropped uncounted.
  while (!open_.empty() && open_.front().firstDue - kNearWindow <= songTime)
    CloseFront();
  open_.clear();
  tines_.clear();
}

std::int32_t LessonScore::NearestStep(float songTime) const {
  std::int32_t best = -1;
  float bestDistance = kNearWindow;
  for (std::size_t i = 0; i < open_.size(); ++i) {
    const Step& s = open_[i];
    const float distance = songTime < s.firstDue  ? s.firstDue - songTime
                           : songTime > s.lastDue ? songTime - s.lastDue
                                                  : 0.0f;
    // A distance of exactly kNearWindow still counts, and a tie goes to the later step: at 1.25,
    // between steps due at 1.0 and 1.5, the second is chosen.
    if (distance <= bestDistance) {
      best = static_cast<std::int32_t>(i);
      bestDistance = distance;
    }
  }
  return best;
}

void LessonScore::CloseFront() {
  // A copy, because the entry is erased before its number is passed to onVerdict.
  const Step s = open_.front();
  const auto end = tines_.begin() + s.tines;
  bool complete = true;
  float worst = 0;
  for (auto it = tines_.begin(); it != end; ++it) {
    complete = complete && it->struck;
    // Compares sizes but keeps the sign: offsets of -0.15 and 0.05 leave -0.15, which makes the
    // step EARLY.
    if (it->struck && std::fabs(it->offset) > std::fabs(worst))
      worst = it->offset;
  }
  Verdict v = Verdict::HIT;
  // A wrong strike outranks a missing tine, and both outrank timing.
  if (s.wrong)
    v = Verdict::WRONG;
  else if (!complete)
    v = Verdict::MISSED;
  else if (std::fabs(worst) > kHitWindow)
    v = worst < 0 ? Verdict::EARLY : Verdict::LATE;
  tines_.erase(tines_.begin(), end);
  open_.erase(open_.begin());

  switch (v) {
  case Verdict::HIT:
    ++counts_.hit;
    break;
  case Verdict::EARLY:
    ++counts_.early;
    break;
  case Verdict::LATE:
    ++counts_.late;
    break;
  case Verdict::MISSED:
    ++counts_.missed;
    break;
  case Verdict::WRONG:
    ++counts_.wrong;
    break;
  }
  run_ = v == Verdict::HIT ? run_ + 1 : 0;
  counts_.longestRun = std::max(counts_.longestRun, run_);
  // The step is already removed and counted here, so the callback sees totals that include it.
  if (onVerdict)
    onVerdict(s.step, v, v == Verdict::MISSED ? 0.0f : worst);
}

} // namespace kalimba
