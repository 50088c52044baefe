#pragma once

#include <cstdint>
#include <functional>
#include <vector>

namespace kalimba {

// How one step of a lesson was played.
enum class Verdict : std::int32_t { HIT, EARLY, LATE, MISSED, WRONG };

const char* VerdictName(Verdict v);

// The counts of a lesson's verdicts.
struct ScoreCounts {
  std::int32_t hit = 0;
  std::int32_t early = 0;
  std::int32_t late = 0;
  std::int32_t missed = 0;
  std::int32_t wrong = 0;
  // The longest run of steps hit one after the other.
  std::int32_t longestRun = 0;

  std::int32_t steps() const { return hit + early + late + missed + wrong; }
  // Hits over steps scored, 0 to 1; 0 before any step is scored.
  double accuracy() const { return steps() > 0 ? double(hit) / steps() : 0.0; }
};

// Scores the steps of a lesson from the strikes on their tines. Every time is song time: a
// strike at its input time against each tine's due arrival, so the verdict does not depend on
// which marker a strike happened to remove. A tine struck within kHitWindow of its due arrival
// is on time; within kNearWindow, early or late; a strike further from every due tine of its
// number, or on a tine no open step has, is a wrong tine for the step nearest to it. Waiting for
// the player (the song stands still), a step is scored by its tines only. Storage is reused
// from one step to the next, so a warm lesson allocates nothing here. Main thread only.
class LessonScore {
public:
  static constexpr float kHitWindow = 0.1f;
  static constexpr float kNearWindow = 0.4f;

  // Forgets every step and count. `byTinesOnly` is the wait-for-the-player mode.
  void Reset(bool byTinesOnly);
  // Tine `tine` of step `step` is due to be struck at song time `due`. A step's tines are
  // expected one after another, before the next step's.
  void Expect(std::int32_t step, std::int32_t tine, float due);
  void Strike(std::int32_t tine, float songTime);
  // The song clock has reached `songTime`: closes the steps whose window has passed.
  void Advance(float songTime);
  // The lesson ends at song time `songTime`: closes the open steps that were due by then (a
  // tine never struck is missed) and drops those still to come, which are not scored.
  void Finish(float songTime);

  const ScoreCounts& Counts() const { return counts_; }
  // Steps expected and not yet scored.
  std::size_t openSteps() const { return open_.size(); }
  bool byTinesOnly() const { return byTinesOnly_; }
  void byTinesOnly(bool value) { byTinesOnly_ = value; }
  // Called with each step's verdict as it is scored, and the offset of its tine furthest from
  // its due time (0 for a step missed, or scored by its tines only).
  std::function<void(std::int32_t step, Verdict verdict, float offset)> onVerdict;

private:
  struct Tine {
    std::int32_t tine = 0;
    float due = 0;
    bool struck = false;
    float offset = 0;
  };
  struct Step {
    std::int32_t step = 0;
    std::int32_t tines = 0; // its entries, the next ones in tines_
    float firstDue = 0;
    float lastDue = 0;
    bool wrong = false;
  };

  void CloseFront();
  // The open step whose due tines lie nearest to `songTime`, or -1.
  std::int32_t NearestStep(float songTime) const;

  std::vector<Step> open_;
  std::vector<Tine> tines_; // the open steps' tines, in order
  ScoreCounts counts_;
  std::int32_t run_ = 0;
  bool byTinesOnly_ = false;
};

} // namespace kalimba
