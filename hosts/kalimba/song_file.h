#pragma once

#include <memory>
#include <string>

#include "tabs/tabs.h"

namespace kalimba::host {

// A song file of the user's, loaded from its own folder. Throws std::runtime_error naming the
// file as given and, where known, the field.
std::shared_ptr<Tabs> readSongFile(const std::string& path);

// Writes the song as its asset file at any path, the bytes Assets::save writes, atomically.
void writeSongFile(const std::string& path, const Tabs& song);

} // namespace kalimba::host
