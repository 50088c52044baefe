#pragma once

#include <memory>
#include <string_view>

namespace kalimba {

// A regular expression searched for in user text, in time linear in the text's length (RE2, or
// in the browser our own RegexAutomaton): no pattern can make a search backtrack for seconds,
// whatever the text. Default options: UTF-8,
// case-sensitive, a dot matches any character but a line feed. Any thread; one instance may be
// searched from several threads at once.
class RegexSearch {
public:
  // Throws std::invalid_argument with the library's message when `pattern` does not compile.
  explicit RegexSearch(std::string_view pattern);
  ~RegexSearch();
  RegexSearch(const RegexSearch&) = delete;
  RegexSearch& operator=(const RegexSearch&) = delete;

  // True when some part of `text` matches (an unanchored search).
  bool search(std::string_view text) const;

private:
  struct Program;
  std::unique_ptr<Program> program_;
};

} // namespace kalimba
