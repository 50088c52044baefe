#pragma once

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/temp_folder.h"

namespace kalimba::testing {

// The text of the newest mail in an account service's outbox (mails are named by their time),
// empty when there is none.
inline std::string newestMail(const std::filesystem::path& outbox) {
  std::vector<std::filesystem::path> mails;
  if (std::filesystem::is_directory(outbox))
    for (const auto& entry : std::filesystem::directory_iterator(outbox))
      mails.push_back(entry.path());
  if (mails.empty())
    return {};
  return readTextFile(*std::max_element(mails.begin(), mails.end()));
}

// The code a reset or verification mail carries on its own indented line; empty without one.
inline std::string mailCode(const std::string& mail) {
  const std::size_t at = mail.find("\r\n\r\n    ");
  return at == std::string::npos ? std::string() : mail.substr(at + 8, 64);
}

} // namespace kalimba::testing
