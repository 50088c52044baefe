// The helpers of auth_support.h that need neither the crypto nor the Unicode library, so that the
// page's build, which has neither, takes them too.
#include "platform/auth/auth_support.h"

#include <fstream>
#include <sstream>

namespace kalimba::auth {

std::optional<std::string> readFileIfPresent(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in)
    return std::nullopt;
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

void checkSongName(std::string_view name) {
  auto refuse = [&](const std::string& why) {
    // The message echoes at most kMaxSongNameBytes bytes, with all but printable ASCII replaced: a
    // line feed in the name shows as '?'.
    std::string shown;
    for (char c : name.substr(0, kMaxSongNameBytes))
      shown += (c >= 0x20 && c < 0x7f) ? c : '?';
    throw AuthError(kInvalidSongName, "the song name \"" + shown + "\" " + why);
  };
  if (name.size() > kMaxSongNameBytes)
    refuse("is longer than " + std::to_string(kMaxSongNameBytes) + " bytes");
  // ".json" alone is 5 bytes and refused, "a.json" is 6 and passes. This also guarantees that
  // front() below has a character to read.
  if (name.size() <= 5 || !name.ends_with(".json"))
    refuse("does not end in .json after a name");
  auto alnum = [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
  };
  if (!alnum(name.front()))
    refuse("does not start with a letter or a digit");
  // Slash and backslash are not in the set, so an accepted name is a single path component.
  for (char c : name)
    if (!alnum(c) && std::string_view(" ._-()").find(c) == std::string_view::npos)
      refuse("holds a character other than letters, digits, space and ._-()");
  if (name.find("..") != std::string_view::npos)
    refuse("holds \"..\"");
}

} // namespace kalimba::auth
