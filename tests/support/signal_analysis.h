#pragma once

#include <span>
#include <vector>

namespace kalimba::testing {

// Equal temperament, A4 = 440 Hz.
double NoteHz(int semitonesFromA4);

// The strongest spectral peak between `lo` and `hi` Hz of a Hann-windowed mono segment,
// zero-padded four times, placed between bins by a parabola through the log magnitudes.
double PeakHz(std::span<const float> mono, double lo, double hi, int rate);

// Level of a segment in dB relative to full scale (RMS).
double LevelDbfs(std::span<const float> mono);

// Times (seconds) where a note starts: the energy of a 5 ms window jumps to more than `rise`
// times that of the 20 ms before it, above `floorDbfs`; later onsets within `gap` seconds of one
// are the same onset.
std::vector<double> Onsets(std::span<const float> mono, int rate, double rise = 3.0,
                           double floorDbfs = -50.0, double gap = 0.05);

} // namespace kalimba::testing
