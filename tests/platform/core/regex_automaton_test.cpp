/*
 * Holds RegexAutomaton to three promises: it gives the same answers as RegexSearch, its running
 * time does not explode on ambiguous patterns, and it rejects syntax it does not support with an
 * error that gives a position.
 */
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "platform/core/regex_automaton.h"
#include "platform/core/regex_search.h"

namespace kalimba {
namespace {

// The browser's automaton answers as RE2 does, on the app's own e-mail pattern and on the
// constructs it takes.
TEST(RegexAutomaton, AnswersAsRe2Does) {
  const std::string email =
      R"re([a-z0-9!#$%&amp;'*+/=?^_`{|}~-]+(?:.[a-z0-9!#$%&amp;'*+/=?^_`{|}~-]+)*@(?:[a-z0-9](?:[a-z0-9-]*[a-z0-9])?.)+[a-z0-9](?:[a-z0-9-]*[a-z0-9])?)re";
  struct Case {
    std::string pattern;
    std::vector<std::string> texts;
  };
  // No expected answers are written down, since RegexSearch supplies them; each pattern comes with
  // texts close to its edges, such as empty ones, line breaks and multi-byte characters.
  const std::vector<Case> cases = {
      {email,
       {"a@b.cd", "first.last@example.org", "no at sign", "@example.org", "a@", "a@b", "A@B.CD",
        "x@-b.cd", "x@b-.cd", "prefix a@b.cd suffix", "", "é@ü.de", "a@b.c\n"}},
      {"^ab$", {"ab", "xab", "abx", "", "a\nb", "ab\n"}},
      {"a(?:bc|d)*e", {"ae", "abcde", "abcbce", "abe", "xxabcdexx", "ade"}},
      {"(a|b)+c?", {"", "c", "ab", "abc", "zzz"}},
      {"[^a-c]x", {"ax", "dx", "x", "éx", "\nx"}},
      {"a.c", {"abc", "a\nc", "aéc", "ac"}},
      {"\\d+\\.\\d\\s\\w", {"12.5 x", "12.5x", "a.1 _", "1.1\t9"}},
      {"[\\d_-]z", {"_z", "-z", "5z", "az"}},
      {"colou?r", {"color", "colour", "colouur"}},
      {"a|", {"", "b"}},
  };
  for (const auto& c : cases) {
    // Both are compiled once per pattern and reused for all its texts, so a search must leave
    // nothing behind that changes the next.
    const RegexSearch re2(c.pattern);
    const RegexAutomaton automaton(c.pattern);
    for (const auto& text : c.texts)
      EXPECT_EQ(automaton.search(text), re2.search(text)) << c.pattern << " on '" << text << "'";
  }
}

TEST(RegexAutomaton, APatternThatWouldBacktrackForAgesAnswersAtOnce) {
  // A backtracking search of this on 40 a's and no b tries 2^40 ways.
  const RegexAutomaton automaton("^(a|aa)*b$");
  EXPECT_FALSE(automaton.search(std::string(40, 'a')));
  // The same run of a's with its b shows that the quick refusal above is not just a failure to
  // match.
  EXPECT_TRUE(automaton.search(std::string(40, 'a') + "b"));
  // Nested repeats can split a run of x's in exponentially many ways, and with no y every split
  // fails.
  const RegexAutomaton nested("(x+x+)+y");
  EXPECT_FALSE(nested.search(std::string(5000, 'x')));
}

TEST(RegexAutomaton, RefusesWhatItCannotReadSayingWhere) {
  // Besides malformed patterns, the list has valid syntax from other engines: a counted repeat, a
  // lookahead, a backreference and a word boundary.
  for (const char* bad :
       {"(ab", "ab)", "[ab", "*a", "a{2}", "a\\", "[z-a]", "(?=a)", "\\1", "\\b"}) {
    try {
      RegexAutomaton automaton(bad);
      // Reached only when the constructor did not throw; the failure is not fatal, so the
      // remaining patterns are still tried.
      ADD_FAILURE() << bad << " was taken";
    } catch (const std::invalid_argument& e) {
      EXPECT_NE(std::string(e.what()).find("at offset"), std::string::npos) << bad;
    }
  }
}

} // namespace
} // namespace kalimba
