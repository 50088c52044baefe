#pragma once

#include <cstddef>
#include <string_view>

// Header only, so that code outside the text library (the UI's text input) can use it without
// linking FreeType.
namespace kalimba {

inline constexpr char32_t kReplacementCharacter = 0xFFFD;

// Decodes the character at `offset` and moves `offset` past it (offset < s.size()). A malformed
// sequence (a stray continuation byte, an overlong form, a surrogate, a value past U+10FFFF, a
// sequence cut short) gives U+FFFD and moves past its longest valid start, at least one byte, so
// that the next character still decodes.
constexpr char32_t decodeUtf8(std::string_view s, std::size_t& offset) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(s[i]); };
  const unsigned char lead = byte(offset++);
  if (lead < 0x80)
    return lead;
  int more = 0;
  char32_t cp = 0;
  unsigned char lo = 0x80, hi = 0xBF; // the range of the second byte
  if (lead >= 0xC2 && lead <= 0xDF) {
    more = 1;
    cp = lead & 0x1Fu;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    more = 2;
    cp = lead & 0x0Fu;
    if (lead == 0xE0)
      lo = 0xA0; // overlong below
    if (lead == 0xED)
      hi = 0x9F; // surrogates above
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    more = 3;
    cp = lead & 0x07u;
    if (lead == 0xF0)
      lo = 0x90; // overlong below
    if (lead == 0xF4)
      hi = 0x8F; // past U+10FFFF above
  } else {
    return kReplacementCharacter; // continuation byte, C0, C1 or F5..FF
  }
  for (int i = 0; i < more; ++i, lo = 0x80, hi = 0xBF) {
    if (offset >= s.size() || byte(offset) < lo || byte(offset) > hi)
      return kReplacementCharacter;
    cp = (cp << 6) | (byte(offset++) & 0x3Fu);
  }
  return cp;
}

// The byte length of the last character of `s` as decodeUtf8 reads it (0 for an empty string):
// backspace removes that many bytes and never splits a character.
constexpr std::size_t lastCharacterLength(std::string_view s) {
  if (s.empty())
    return 0;
  std::size_t start = s.size() - 1;
  while (start > 0 && s.size() - start < 4 && (static_cast<unsigned char>(s[start]) & 0xC0) == 0x80)
    --start;
  std::size_t offset = start;
  decodeUtf8(s, offset);
  return offset == s.size() ? s.size() - start : 1;
}

} // namespace kalimba
