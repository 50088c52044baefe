/*
 * Compiles the pattern once at construction and runs each search against that compiled form.
 */
#include "platform/core/regex_search.h"

#include <stdexcept>
#include <string>

#include <re2/re2.h>

namespace kalimba {

RegexSearch::RegexSearch(std::string_view pattern) {
  RE2::Options options;
  // A bad pattern is reported by the exception below, so RE2 need not log it too.
  options.set_log_errors(false);
  re_ = std::make_unique<RE2>(re2::StringPiece(pattern.data(), pattern.size()), options);
  if (!re_->ok())
    throw std::invalid_argument("bad pattern: " + re_->error());
}

// Defined here because deleting the RE2 object needs its full type, which the header only
// declares.
RegexSearch::~RegexSearch() = default;

bool RegexSearch::search(std::string_view text) const {
  return RE2::PartialMatch(re2::StringPiece(text.data(), text.size()), *re_);
}

} // namespace kalimba
