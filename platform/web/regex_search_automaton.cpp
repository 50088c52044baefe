// Searches of user text in the browser, where there is no RE2: the engine's own automaton, linear
// in the text as RE2 is.
#include <memory>

#include "platform/core/regex_automaton.h"
#include "platform/core/regex_search.h"

namespace kalimba {

struct RegexSearch::Program {
  RegexAutomaton automaton;
};

RegexSearch::RegexSearch(std::string_view pattern)
    : program_(std::make_unique<Program>(Program{RegexAutomaton(pattern)})) {}

RegexSearch::~RegexSearch() = default;

bool RegexSearch::search(std::string_view text) const {
  return program_->automaton.search(text);
}

} // namespace kalimba
