#pragma once

#include <cstdint>

namespace kalimba {

// SDL's clocks on one scale, in seconds: its performance counter, which the audio callback may
// read (it neither locks nor allocates), and the whole-millisecond timestamps of its events.
double sdlSeconds();
double sdlSecondsOfCounter(std::uint64_t counter);
// The middle of the millisecond an event's timestamp names. SDL rounds its tick count now down,
// now up, so an event's time is good to about a millisecond. The first call lines the two clocks
// up, which takes up to a millisecond. Main thread.
double sdlSecondsOfEvent(std::uint32_t timestamp);

} // namespace kalimba
