#include "tabs/song_fit.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <set>

#include "tabs/tabs.h"

namespace kalimba {

namespace {

// Seconds from beat 0 to `beat` through the tempo map.
double fitSecondsAt(const std::vector<FitTempo>& tempos, double beat) {
  double total = 0;
  double from = 0;
  double perBeat = 0.5;
  for (const FitTempo& t : tempos) {
    if (t.beat >= beat)
      break;
    total += (t.beat - from) * perBeat;
    from = t.beat;
    perBeat = t.secondsPerBeat;
  }
  return total + (beat - from) * perBeat;
}

// The tab index of a pitch on the model, or -1. A custom tuning that repeats a note sounds it
// on its lowest tab.
int fitTabOf(const std::vector<int>& pitches, int pitch) {
  const auto at = std::find(pitches.begin(), pitches.end(), pitch);
  return at == pitches.end() ? -1 : static_cast<int>(at - pitches.begin());
}

} // namespace

std::string FitReport::line() const {
  char text[160];
  std::snprintf(text, sizeof text,
                "read %d notes: kept %d (%d moved by an octave), dropped %d; transposed %+d; %d "
                "steps, %.3f s",
                read, kept, moved, dropped, transpose, steps, seconds);
  return text;
}

int NotesOnTines(const std::vector<FitNote>& notes, const std::vector<int>& pitches,
                 int transpose) {
  int count = 0;
  for (const FitNote& n : notes)
    count += fitTabOf(pitches, n.pitch + transpose) >= 0 ? 1 : 0;
  return count;
}

FitReport FitSong(const std::vector<FitNote>& notes, const std::vector<FitTempo>& tempos,
                  const FitOptions& options, Tabs& song) {
  const std::vector<int> pitches = options.tuning.Pitches(options.tines);
  FitReport report;
  report.read = static_cast<int>(notes.size());

  // The shift: 0, -1, +1, -2, +2 ... keeps the first of equal counts.
  if (options.transpose) {
    report.transpose = *options.transpose;
  } else {
    int best = -1;
    for (int size = 0; size <= 48; ++size)
      for (const int shift : {-size, size}) {
        const int count = NotesOnTines(notes, pitches, shift);
        if (count > best) {
          best = count;
          report.transpose = shift;
        }
      }
  }

  // Tabs by grid step; a note off the model goes to the nearest octave that has a tine, the
  // lower of two as near.
  std::map<long long, std::set<int>> slots;
  std::map<long long, double> slotEnd;
  for (const FitNote& n : notes) {
    const int pitch = n.pitch + report.transpose;
    int tab = fitTabOf(pitches, pitch);
    bool moved = false;
    for (int octaves = 1; tab < 0 && octaves <= 10; ++octaves) {
      for (const int sign : {-1, 1}) {
        tab = fitTabOf(pitches, pitch + sign * 12 * octaves);
        if (tab >= 0)
          break;
      }
      moved = tab >= 0;
    }
    const long long slot = std::llround(n.beat * options.gridPerBeat);
    if (tab < 0 || !slots[slot].insert(tab + 1).second) {
      ++report.dropped;
      if (slots[slot].empty())
        slots.erase(slot);
      continue;
    }
    ++report.kept;
    report.moved += moved ? 1 : 0;
    const long long end = std::max(slot + 1, std::llround(n.endBeat * options.gridPerBeat));
    slotEnd[slot] = std::max(slotEnd[slot], double(end));
  }
  if (report.kept == 0)
    return report;

  // Step lengths in seconds at the tempo in force.
  std::vector<std::pair<std::vector<std::int32_t>, double>> steps;
  for (auto it = slots.begin(); it != slots.end(); ++it) {
    const double start = double(it->first) / options.gridPerBeat;
    const auto next = std::next(it);
    const double end = next != slots.end() ? double(next->first) / options.gridPerBeat
                                           : slotEnd[it->first] / options.gridPerBeat;
    steps.emplace_back(std::vector<std::int32_t>(it->second.begin(), it->second.end()),
                       fitSecondsAt(tempos, end) - fitSecondsAt(tempos, start));
  }

  // The most common length, to the microsecond, is the default step.
  std::map<long long, int> lengths;
  for (const auto& s : steps)
    ++lengths[std::llround(s.second * 1e6)];
  long long common = lengths.begin()->first;
  for (const auto& [micros, count] : lengths)
    if (count > lengths[common])
      common = micros;
  const double defaultStep = double(common) / 1e6;

  song.Name = options.name;
  song.totalNotes = options.tines;
  song.tuning = options.tuning.name;
  song.Tempo(static_cast<float>(defaultStep * 2));
  song.time = static_cast<float>(defaultStep);
  song.tabs.clear();
  for (const auto& [tabs, length] : steps) {
    TabInfo step;
    step.TabNumsInts = tabs;
    if (std::llround(length * 1e6) != common) {
      step.useTime = true;
      step.time = static_cast<float>(length);
    }
    song.tabs.push_back(std::move(step));
    report.seconds += length;
  }
  report.steps = static_cast<int>(steps.size());
  return report;
}

} // namespace kalimba
