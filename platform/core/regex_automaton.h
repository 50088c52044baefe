#pragma once

#include <cstdint>
#include <string_view>
#include <utility>
#include <vector>

namespace kalimba {

// A regular expression as a Thompson automaton, searched by following every state at once: time
// linear in the text (times the pattern's size), whatever the pattern, with no backtracking. For
// the builds that have no RE2 (the browser's). It takes the common syntax: literals, ".",
// classes ("[a-z0-9_]", "[^...]", with \d \w \s inside or out), groups "(...)" and "(?:...)",
// "|", "*", "+", "?", and the anchors "^" and "$". The text is UTF-8 (a dot is one character,
// never a line feed); case-sensitive. Immutable once made: any thread may search it.
class RegexAutomaton {
public:
  // Throws std::invalid_argument saying what is wrong and where.
  explicit RegexAutomaton(std::string_view pattern);

  // True when some part of `text` matches.
  bool search(std::string_view text) const;

private:
  struct State {
    enum class Kind : std::uint8_t { Char, Split, Match, LineStart, LineEnd } kind;
    // Char: the character ranges it takes (or, negated, those it does not).
    std::vector<std::pair<char32_t, char32_t>> ranges;
    bool negated = false;
    int out = -1, alt = -1;
  };
  friend class RegexParser;

  std::vector<State> states_;
  int start_ = -1;
};

} // namespace kalimba
