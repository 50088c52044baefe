/*
 * Checks decodeUtf8, which reads one character at an offset and moves the offset past it, and
 * lastCharacterLength, which gives the number of bytes the last character takes. Both are run over
 * tables that mix valid text with malformed bytes.
 */
#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "platform/render/text/utf8.h"

namespace kalimba {
namespace {

std::u32string decodeAll(std::string_view s) {
  std::u32string out;
  // The loop has no increment of its own and ends only because decodeUtf8 advances offset, on
  // malformed input too.
  for (std::size_t offset = 0; offset < s.size();)
    out.push_back(decodeUtf8(s, offset));
  return out;
}

constexpr char32_t R = kReplacementCharacter;

TEST(Utf8, DecodesValidTextAndReplacesEachMalformedSequence) {
  struct Case {
    const char* name;
    std::string_view bytes;
    std::u32string expected;
  };
  // Bytes that cannot form a valid sequence are replaced one by one: C0 AF gives two replacements
  // and E0 80 AF three, five in all for the overlong case.
  const Case cases[] = {
      {"ascii", "Ab1", U"Ab1"},
      {"two to four bytes", "\xC3\xA8\xE2\x82\xAC\xF0\x9F\x8E\xB5", U"\u00E8\u20AC\U0001F3B5"},
      {"edges", "\x7F\xC2\x80\xDF\xBF\xEF\xBF\xBF\xF4\x8F\xBF\xBF",
       U"\x7F\u0080\u07FF\uFFFF\U0010FFFF"},
      {"stray continuation",
       "a\x80\xBF"
       "b",
       {U'a', R, R, U'b'}},
      {"overlong", "\xC0\xAF\xE0\x80\xAF", {R, R, R, R, R}},
      {"surrogate", "\xED\xA0\x80", {R, R, R}},
      {"past U+10FFFF", "\xF4\x90\x80\x80\xF5\x80", {R, R, R, R, R, R}},
      // A cut sequence is one replacement, and the character after it survives.
      {"cut short",
       "\xE2\x82"
       "A\xF0\x9F\x8E",
       {R, U'A', R}},
      {"embedded nul", std::string_view("a\0b", 3), std::u32string(U"a\0b", 3)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(decodeAll(c.bytes), c.expected);
  }
}

TEST(Utf8, LastCharacterLengthRemovesWholeCharacters) {
  struct Case {
    std::string_view bytes;
    std::size_t expected;
  };
  const Case cases[] = {
      {"", 0},
      {"ab", 1},
      {"a\xC3\xA8", 2},
      {"\xE2\x82\xAC", 3},
      {"x\xF0\x9F\x8E\xB5", 4},
      {"\xE2\x82", 2}, // a cut sequence goes as the one replacement it decodes to
      {"a\x80", 1},    // a stray continuation byte alone
      {"\x80\x80\x80\x80\x80", 1},
      {"\xC3\xA8\x80", 1}, // the valid character before it stays
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(std::string(c.bytes)));
    EXPECT_EQ(lastCharacterLength(c.bytes), c.expected);
  }
}

} // namespace
} // namespace kalimba
