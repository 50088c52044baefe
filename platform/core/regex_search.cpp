/*
 * Compiles the pattern once with RE2 when the object is built and runs each search against that
 * compiled form, which the header knows only as an incomplete type.
 */
#include "platform/core/regex_search.h"

#include <memory>
#include <stdexcept>
#include <string>

#include <re2/re2.h>

namespace kalimba {

struct RegexSearch::Program {
  std::unique_ptr<RE2> re;
};

RegexSearch::RegexSearch(std::string_view pattern) {
  RE2::Options options;
  options.set_log_errors(false);
  program_ = std::make_unique<Program>();
  program_->re = std::make_unique<RE2>(re2::StringPiece(pattern.data(), pattern.size()), options);
  // RE2's constructor does not throw; ok() is how a bad pattern shows.
  if (!program_->re->ok())
    throw std::invalid_argument("bad pattern: " + program_->re->error());
}

RegexSearch::~RegexSearch() = default;

bool RegexSearch::search(std::string_view text) const {
  return RE2::PartialMatch(re2::StringPiece(text.data(), text.size()), *program_->re);
}

} // namespace kalimba
