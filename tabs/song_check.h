#pragma once

#include <string>

namespace kalimba {

// Reads `text` as the song file `name` with the program's own loader and its checks, throwing
// DataError saying what is wrong and where: the account service keeps no song the program would
// refuse to open. Any thread.
void checkSongText(const std::string& name, const std::string& text);

} // namespace kalimba
