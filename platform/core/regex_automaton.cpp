/*
 * Compiles a pattern into a table of states and runs text through it, telling only whether a match
 * exists somewhere. RegexParser appends states to the automaton's vector while it descends,
 * linking them by index and patching open exits once their target is known. search() then advances
 * a whole set of states one character at a time instead of backtracking, so its work grows with
 * text length times pattern size. Pattern and text are both decoded as UTF-8 by the same function,
 * so they compare by code point.
 */
#include "platform/core/regex_automaton.h"

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>

namespace kalimba {

namespace {

constexpr char32_t kReplacement = 0xFFFD;

// The next character of UTF-8 text; a malformed byte reads as one replacement character.
char32_t nextChar(std::string_view text, std::size_t& at) {
  const auto lead = static_cast<unsigned char>(text[at++]);
  if (lead < 0x80)
    return lead;
  // Continuation bytes that should follow the lead: 0xC3 needs 1, 0xE2 needs 2. A byte from 0x80
  // to 0xBF cannot lead and gives -1.
  const int more = lead >= 0xF0 ? 3 : lead >= 0xE0 ? 2 : lead >= 0xC0 ? 1 : -1;
  if (more < 0 || lead > 0xF4 || at + static_cast<std::size_t>(more) > text.size())
    return kReplacement;
  // Keeps the lead's payload bits. For 0xC3 0xA9, more is 1, the mask is 0x1F and c starts as 3;
  // the next byte makes it (3 << 6) | 0x29 = 0xE9.
  char32_t c = lead & (0x3F >> more);
  for (int i = 0; i < more; ++i) {
    const auto b = static_cast<unsigned char>(text[at]);
    // `at` stays on the byte that broke the sequence, so that byte is read next as a character of
    // its own.
    if ((b & 0xC0) != 0x80)
      return kReplacement;
    c = (c << 6) | (b & 0x3F);
    ++at;
  }
  return c;
}

using Ranges = std::vector<std::pair<char32_t, char32_t>>;

// Appends rather than replaces, so a class such as [\d_] can gather several sets. The sets are
// ASCII only; \s is tab to carriage return plus space.
void addShorthand(char letter, Ranges& out) {
  switch (letter) {
  case 'd':
    out.push_back({'0', '9'});
    return;
  case 'w':
    out.insert(out.end(), {{'0', '9'}, {'A', 'Z'}, {'_', '_'}, {'a', 'z'}});
    return;
  default: // 's'
    out.insert(out.end(), {{'\t', '\r'}, {' ', ' '}});
    return;
  }
}

} // namespace

// Recursive descent over the pattern, building fragments: a fragment is its first state and the
// states whose exits still point nowhere.
class RegexParser {
public:
  RegexParser(std::string_view pattern, std::vector<RegexAutomaton::State>& states)
      : pattern_(pattern), states_(states) {}

  // The outermost alternation stops only at the end of the pattern or at a ')' that no group
  // opened, hence the check after it.
  int parse() {
    Fragment whole = alternation(0);
    if (at_ < pattern_.size())
      fail("an unmatched ')'");
    const int match = add({RegexAutomaton::State::Kind::Match, {}, false});
    patch(whole, match);
    return whole.start;
  }

private:
  using State = RegexAutomaton::State;
  // An exit: the state and which of its two ways (0: out, 1: alt).
  struct Exit {
    int state;
    int way;
  };
  struct Fragment {
    int start = -1;
    std::vector<Exit> exits;
  };
  static constexpr int kMaxDepth = 200;

  [[noreturn]] void fail(const std::string& what) const {
    throw std::invalid_argument("bad pattern: " + what + " at offset " + std::to_string(at_));
  }
  // The vector may reallocate here, so callers keep the returned index and never a reference to a
  // state. The cap bounds memory and the work search() does per character.
  int add(State s) {
    if (states_.size() > 100000)
      fail("a pattern too large");
    states_.push_back(std::move(s));
    return static_cast<int>(states_.size()) - 1;
  }
  void patch(const Fragment& f, int to) {
    for (const Exit& e : f.exits)
      (e.way == 0 ? states_[static_cast<std::size_t>(e.state)].out
                  : states_[static_cast<std::size_t>(e.state)].alt) = to;
  }
  // A fragment that matches nothing: a split whose one way is left open.
  Fragment empty() {
    const int s = add({State::Kind::Split, {}, false});
    // Negative targets are dropped by follow() in search(), so only the open way leads on.
    states_[static_cast<std::size_t>(s)].alt = -2; // never followed
    return {s, {{s, 0}}};
  }
  bool more() const { return at_ < pattern_.size(); }
  char peek() const { return pattern_[at_]; }

  // Each group recurses through sequence, repeated and atom back to here, so the depth limit keeps
  // a long run of '(' from exhausting the stack.
  Fragment alternation(int depth) {
    if (depth > kMaxDepth)
      fail("groups nested too deeply");
    Fragment left = sequence(depth);
    while (more() && peek() == '|') {
      ++at_;
      Fragment right = sequence(depth);
      // Each further branch wraps what came before: a|b|c gives a split between (a|b) and c. The
      // exits of both sides are pooled, so whatever follows is joined to all branches.
      const int split = add({State::Kind::Split, {}, false});
      states_[static_cast<std::size_t>(split)].out = left.start;
      states_[static_cast<std::size_t>(split)].alt = right.start;
      left.start = split;
      left.exits.insert(left.exits.end(), right.exits.begin(), right.exits.end());
    }
    return left;
  }

  Fragment sequence(int depth) {
    std::optional<Fragment> whole;
    while (more() && peek() != '|' && peek() != ')') {
      Fragment next = repeated(depth);
      if (!whole) {
        whole = std::move(next);
      } else {
        patch(*whole, next.start);
        whole->exits = std::move(next.exits);
      }
    }
    // Nothing between the delimiters, as in "()" or "a|", still needs a state to link to, so it
    // becomes an empty fragment.
    return whole ? std::move(*whole) : empty();
  }

  Fragment repeated(int depth) {
    Fragment f = atom(depth);
    while (more() && (peek() == '*' || peek() == '+' || peek() == '?')) {
      const char q = pattern_[at_++];
      // A lazy mark changes what is matched, never whether: a search takes it as greedy.
      if (more() && peek() == '?')
        ++at_;
      // One split serves all three marks. For '?' it comes first and its other way skips the atom.
      // For '*' and '+' the atom's exits lead back to it; '*' starts at the split, so zero passes
      // are allowed, while '+' starts at the atom, so one pass is required.
      const int split = add({State::Kind::Split, {}, false});
      states_[static_cast<std::size_t>(split)].out = f.start;
      if (q == '?') {
        f.start = split;
        f.exits.push_back({split, 1});
      } else {
        patch(f, split);
        f = Fragment{q == '*' ? split : f.start, {{split, 1}}};
      }
    }
    return f;
  }

  Fragment single(Ranges ranges, bool negated = false) {
    const int s = add({State::Kind::Char, std::move(ranges), negated});
    return {s, {{s, 0}}};
  }

  char32_t literalChar() {
    std::size_t at = at_;
    const char32_t c = nextChar(pattern_, at);
    at_ = at;
    return c;
  }

  // After a backslash: a shorthand class into `ranges`, else the escaped character itself.
  std::optional<char32_t> escape(Ranges& ranges) {
    if (!more())
      fail("a pattern that ends in '\\'");
    const char c = peek();
    if (c == 'd' || c == 'w' || c == 's') {
      ++at_;
      addShorthand(c, ranges);
      return std::nullopt;
    }
    // Refused rather than passed to the default below, where \b would quietly match the letter b.
    if (c == 'D' || c == 'W' || c == 'S' || c == 'b' || c == 'B' || (c >= '1' && c <= '9'))
      fail(std::string("an escape this build does not take ('\\") + c + "')");
    ++at_;
    switch (c) {
    case 'n':
      return U'\n';
    case 't':
      return U'\t';
    case 'r':
      return U'\r';
    default:
      return static_cast<char32_t>(static_cast<unsigned char>(c));
    }
  }

  Fragment charClass() {
    bool negated = false;
    if (more() && peek() == '^') {
      negated = true;
      ++at_;
    }
    Ranges ranges;
    bool first = true;
    while (true) {
      if (!more())
        fail("a '[' without its ']'");
      // A ']' right after '[' or '[^' is an ordinary member: []a] matches ']' or 'a'.
      if (peek() == ']' && !first) {
        ++at_;
        break;
      }
      first = false;
      char32_t low;
      if (peek() == '\\') {
        ++at_;
        auto c = escape(ranges);
        if (!c)
          continue;
        low = *c;
      } else {
        low = literalChar();
      }
      char32_t high = low;
      // A '-' just before the closing ']' is literal, so [a-] holds 'a' and '-'.
      if (at_ + 1 < pattern_.size() && peek() == '-' && pattern_[at_ + 1] != ']') {
        ++at_;
        if (peek() == '\\') {
          ++at_;
          auto c = escape(ranges);
          if (!c)
            fail("a range that ends in a class");
          high = *c;
        } else {
          high = literalChar();
        }
        if (high < low)
          fail("a range whose end comes before its start");
      }
      ranges.push_back({low, high});
    }
    return single(std::move(ranges), negated);
  }

  // Needs at least one character left. sequence() stops at '|' and ')', so neither arrives here.
  Fragment atom(int depth) {
    const char c = peek();
    switch (c) {
    case '(': {
      ++at_;
      if (at_ + 1 < pattern_.size() && peek() == '?' && pattern_[at_ + 1] == ':')
        at_ += 2;
      else if (more() && peek() == '?')
        fail("a group kind this build does not take");
      // Groups only bracket: no capture is kept, so "(" and "(?:" build the same states.
      Fragment inner = alternation(depth + 1);
      if (!more() || peek() != ')')
        fail("a '(' without its ')'");
      ++at_;
      return inner;
    }
    case '[':
      ++at_;
      return charClass();
    case '.':
      ++at_;
      return single({{U'\n', U'\n'}}, true);
    case '^':
    case '$': {
      ++at_;
      const int s = add({c == '^' ? State::Kind::LineStart : State::Kind::LineEnd, {}, false});
      return {s, {{s, 0}}};
    }
    case '*':
    case '+':
    case '?':
      fail(std::string("'") + c + "' with nothing to repeat");
    case '{':
      fail("counted repetition, which this build does not take");
    case '\\': {
      ++at_;
      Ranges ranges;
      if (auto e = escape(ranges))
        return single({{*e, *e}});
      return single(std::move(ranges));
    }
    default: {
      const char32_t ch = literalChar();
      return single({{ch, ch}});
    }
    }
  }

  std::string_view pattern_;
  std::vector<State>& states_;
  std::size_t at_ = 0;
};

// Throws std::invalid_argument, with the offset reached, when the pattern is malformed or uses a
// construct not taken here.
RegexAutomaton::RegexAutomaton(std::string_view pattern) {
  RegexParser parser(pattern, states_);
  start_ = parser.parse();
}

bool RegexAutomaton::search(std::string_view text) const {
  const std::size_t n = states_.size();
  std::vector<int> current, next, stack;
  // Holds the step at which each state was last visited. SIZE_MAX means not yet, since step starts
  // at 0.
  std::vector<std::size_t> seen(n, SIZE_MAX);
  current.reserve(n);
  next.reserve(n);
  std::size_t step = 0;
  bool matched = false;
  // Adds `from` and every state reached from it without reading a character; `start`/`end` say
  // whether the position is the text's start or end, for the anchors.
  auto follow = [&](std::vector<int>& into, int from, bool start, bool end) {
    stack.push_back(from);
    while (!stack.empty()) {
      const int s = stack.back();
      stack.pop_back();
      // Visiting a state once per step is also what ends loops that read nothing, as in (a*)*.
      if (s < 0 || seen[static_cast<std::size_t>(s)] == step)
        continue;
      seen[static_cast<std::size_t>(s)] = step;
      const State& st = states_[static_cast<std::size_t>(s)];
      switch (st.kind) {
      case State::Kind::Split:
        stack.push_back(st.alt);
        stack.push_back(st.out);
        break;
      case State::Kind::LineStart:
        if (start)
          stack.push_back(st.out);
        break;
      case State::Kind::LineEnd:
        if (end)
          stack.push_back(st.out);
        break;
      case State::Kind::Match:
        // Match is only flagged, not put in the set; the flag ends the main loop, so the rest of
        // the text is left unread.
        matched = true;
        break;
      case State::Kind::Char:
        into.push_back(s);
        break;
      }
    }
  };
  std::size_t at = 0;
  // Position 0 is also the end when the text is empty, which lets ^$ match it.
  follow(current, start_, true, text.empty());
  while (!matched && at < text.size()) {
    const char32_t c = nextChar(text, at);
    // Makes all marks in `seen` stale at once, with no need to clear the vector.
    ++step;
    next.clear();
    for (int s : current) {
      const State& st = states_[static_cast<std::size_t>(s)];
      bool in = false;
      for (const auto& [low, high] : st.ranges)
        if (c >= low && c <= high) {
          in = true;
          break;
        }
      // `at` is already past c, so comparing it with the size tells whether the position after c
      // is the end. `start` is false from here on: '^' holds only at the beginning of the text,
      // not after a newline.
      if (in != st.negated)
        follow(next, st.out, false, at == text.size());
    }
    // Unanchored: a match may begin at every character.
    follow(next, start_, false, at == text.size());
    current.swap(next);
  }
  return matched;
}

} // namespace kalimba
