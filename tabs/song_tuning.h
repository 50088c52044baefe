#pragma once

#include "instrument/tuning.h"

namespace kalimba {

class Tabs;

// The tuning a song was written for; C major when it names none or names one that does not read.
Tuning SongTuning(const Tabs& song);

// The song's tab numbers were written for other notes than `current` gives its model: it still
// plays by tab number, but sounds other notes than its writer heard.
bool WrittenForOtherTuning(const Tabs& song, const Tuning& current);

} // namespace kalimba
