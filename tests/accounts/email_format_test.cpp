/*
 * Runs the e-mail format check over a table of texts to pin down what it accepts, including odd
 * matches that callers must expect, and to show that very long input is handled.
 */
#include <string>

#include <gtest/gtest.h>

#include "accounts/user_registration_screen.h"

namespace kalimba {
namespace {

TEST(EmailFormat, ASearchForThePatternAnywhereInTheText) {
  struct Case {
    // An owning string, since the long rows are built at run time.
    std::string text;
    bool valid;
    const char* why;
  };
  const Case cases[] = {
      {"ann@host.org", true, "an ordinary address"},
      {"ANN@HOST.ORG", false, "all capitals"},
      {"ann@Host.org", false, "a capital right after the at sign"},
      {"Ann@host.org", true, "the match begins after the capital"},
      {"A@host.org", false, "a one-letter local part in capitals"},
      {"ann@ab", false, "two characters after the at sign"},
      {"ann@abc", true, "three: letter, any character, letter"},
      {"ann@a.c", true, "the dot is any character"},
      {"ann@a\nc", false, "but not a line feed"},
      {"  ann@host.org  ", true, "blanks around a valid address"},
      {"x;y@host.org", true, "a semicolon stands in the class as written"},
      {"@host.org", false, "nothing before the at sign"},
      {"ann@", false, "nothing after it"},
      {"", false, "empty"},
      {"ann.host.org", false, "no at sign"},
      {"a.b@c-d.e", true, "dots and hyphens where allowed"},
      {"ann@-host.org", false, "a hyphen cannot follow the at sign"},
      // Exponential for a backtracking engine; linear here.
      {"a@" + std::string(40, 'a') + ".com", true, "a long host"},
      {std::string(100000, 'a'), false, "100000 characters"},
      {std::string(100000, 'a') + "@" + std::string(100000, 'b') + "!", true, "long both sides"},
  };
  // Cutting the text to 40 characters keeps a failure message readable for the 100000-character
  // rows.
  for (const Case& c : cases)
    EXPECT_EQ(UserRegistrationScreen::IsValidEmailFormat(c.text), c.valid)
        << c.why << ": " << c.text.substr(0, 40);
}

} // namespace
} // namespace kalimba
