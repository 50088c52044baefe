#pragma once

#include <chrono>
#include <optional>

namespace kalimba {

// A local calendar date and time of day.
struct DateTime {
  int year = 2026, month = 1, day = 1;
  int hour = 0, minute = 0, second = 0, millisecond = 0;
  bool operator==(const DateTime&) const = default;

  // This time moved on by `seconds` (whole milliseconds).
  DateTime plusSeconds(double seconds) const;
};

// What the frame loop reads from its clock once per frame.
struct ClockTick {
  double step; // the frame's time step before the game-time scale, seconds
  double real; // real time that passed since the previous frame, seconds
};

// Where a world's time comes from. Called on the main thread only.
class Clock {
public:
  virtual ~Clock() = default;
  virtual ClockTick tick() = 0;
  virtual DateTime localNow() const = 0;
};

// The headless and test clock: every frame lasts `step`; real time advances by the same step
// unless a separate real step is set. Local time starts at `start` and follows real time.
class FixedStepClock final : public Clock {
public:
  explicit FixedStepClock(double step = 1.0 / 64.0, DateTime start = {});

  void setStep(double step) { step_ = step; }
  double step() const { return step_; }
  void setRealStep(std::optional<double> real) { realStep_ = real; }
  void setLocalTime(DateTime start);

  ClockTick tick() override;
  DateTime localNow() const override;

private:
  double step_;
  std::optional<double> realStep_;
  DateTime start_;
  double realElapsed_ = 0;
};

// The desktop clock: steps are the real time between frames, at most `maxStep` so a stall does
// not fling the simulation forward.
class SystemClock final : public Clock {
public:
  explicit SystemClock(double maxStep = 0.1);

  ClockTick tick() override;
  DateTime localNow() const override;

private:
  double maxStep_;
  std::chrono::steady_clock::time_point last_;
  bool first_ = true;
};

} // namespace kalimba
