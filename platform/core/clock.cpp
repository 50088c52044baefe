/*
 * Supplies frame steps and local time from two sources: a fixed step that repeats exactly, and the
 * machine's clocks. Calendar arithmetic goes through a millisecond time point and back, so carries
 * across minutes, months and leap days come from chrono. The fixed clock's date moves only when it
 * is ticked.
 */
#include "platform/core/clock.h"

#include <algorithm>
#include <cmath>
#include <ctime>

namespace kalimba {

namespace {

// The chrono names are taken into each function, not the namespace: whatever else is compiled
// in the same batch keeps its own meaning of days, hours and the like.
std::chrono::sys_time<std::chrono::milliseconds> toSys(const DateTime& t) {
  using namespace std::chrono;
  auto days = sys_days{year{t.year} / month{static_cast<unsigned>(t.month)} /
                       day{static_cast<unsigned>(t.day)}};
  return days + hours{t.hour} + minutes{t.minute} + seconds{t.second} + milliseconds{t.millisecond};
}

DateTime fromSys(std::chrono::sys_time<std::chrono::milliseconds> tp) {
  using namespace std::chrono;
  // Rounding down rather than toward zero keeps the time of day non-negative for dates before
  // 1970.
  auto days = floor<std::chrono::days>(tp);
  year_month_day ymd{days};
  hh_mm_ss hms{tp - days};
  return DateTime{int(ymd.year()),
                  static_cast<int>(unsigned(ymd.month())),
                  static_cast<int>(unsigned(ymd.day())),
                  static_cast<int>(hms.hours().count()),
                  static_cast<int>(hms.minutes().count()),
                  static_cast<int>(hms.seconds().count()),
                  static_cast<int>(hms.subseconds().count())};
}

} // namespace

DateTime DateTime::plusSeconds(double s) const {
  return fromSys(toSys(*this) +
                 std::chrono::milliseconds{static_cast<long long>(std::floor(s * 1000.0))});
}

FixedStepClock::FixedStepClock(double step, DateTime start) : step_(step), start_(start) {}

void FixedStepClock::setLocalTime(DateTime start) {
  start_ = start;
  // Without this, time already ticked would be added to the new start.
  realElapsed_ = 0;
}

ClockTick FixedStepClock::tick() {
  double real = realStep_.value_or(step_);
  realElapsed_ += real;
  return {step_, real};
}

DateTime FixedStepClock::localNow() const {
  // Adding the whole sum to the start rounds once. Steps of 1/64 s are 15.625 ms, so 64 of them
  // give 1000 ms, where rounding each would give 960.
  return start_.plusSeconds(realElapsed_);
}

SystemClock::SystemClock(double maxStep) : maxStep_(maxStep) {}

ClockTick SystemClock::tick() {
  using namespace std::chrono;
  auto now = steady_clock::now();
  // The first tick has no earlier frame to measure from, so it reports zero.
  double real = first_ ? 0.0 : duration<double>(now - last_).count();
  first_ = false;
  last_ = now;
  // With a limit of 0.1, a 2 s stall gives a step of 0.1 but still reports 2 s as real.
  return {std::min(real, maxStep_), real};
}

DateTime SystemClock::localNow() const {
  using namespace std::chrono;
  auto now = system_clock::now();
  std::time_t t = system_clock::to_time_t(now);
  std::tm local{};
  localtime_r(&t, &local);
  auto ms = duration_cast<milliseconds>(now.time_since_epoch()).count() % 1000;
  return DateTime{local.tm_year + 1900, local.tm_mon + 1, local.tm_mday,       local.tm_hour,
                  local.tm_min,         local.tm_sec,     static_cast<int>(ms)};
}

} // namespace kalimba
