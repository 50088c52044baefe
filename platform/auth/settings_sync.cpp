/*
 * Runs one sync pass: read the journal, fetch the account's settings, merge them with the device's
 * values, send the merge if it differs, then write the journal. The merge is three-way, with the
 * journal's values as the common base that tells which side changed a key. A put names the
 * revision the merge was made from, and a conflict goes back to the fetch, three attempts in all.
 * The journal is written last, so it describes only a state the account has accepted.
 */
#include "platform/auth/settings_sync.h"

#include <nlohmann/json.hpp>

#include <charconv>
#include <utility>

#include "platform/auth/auth_support.h"
#include "platform/data/file_ops.h"

namespace kalimba::auth {

SettingsSync::SettingsSync(std::shared_ptr<AuthService> service, std::filesystem::path journal,
                           CallWaiting waiting)
    : service_(std::move(service)), journal_(std::move(journal)), waiting_(waiting) {}

std::string SettingsSync::textOf(const Values& values) {
  std::string text;
  for (const auto& [key, value] : values) {
    text += key;
    text += '=';
    text += std::to_string(value);
    text += '\n';
  }
  return text;
}

// The key ends at the first '=' and the rest must be one whole int: a leading '-' is taken, a
// space or '+' is not. The lines "a=1", "b=x", "=3", "a=4" give only a=4: b has no number, the
// third has no key, and the later a replaces the earlier. A last line without a newline still
// counts.
SettingsSync::Values SettingsSync::valuesOf(std::string_view text) {
  Values values;
  while (!text.empty()) {
    const auto end = text.find('\n');
    const auto line = text.substr(0, end);
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    const auto eq = line.find('=');
    int value = 0;
    if (eq == std::string_view::npos || eq == 0)
      continue;
    const auto digits = line.substr(eq + 1);
    const auto [at, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    if (ec == std::errc() && at == digits.data() + digits.size())
      values[std::string(line.substr(0, eq))] = value;
  }
  return values;
}

SettingsSync::Report SettingsSync::run(const Values& local) {
  auto task = pass(local);
  return task.result();
}

// `local` by value: the task may outlive the caller's values.
Task<SettingsSync::Report> SettingsSync::pass(Values local) {
  Report report;
  // Stays the result on each way out but a completed merge, so a caller that applies the values
  // then changes nothing.
  report.values = local;
  const auto user = service_->currentUser();
  if (!user) {
    report.state = SongSync::State::SignInNeeded;
    co_return report;
  }
  // What this device last had in common with this account; nothing for another account's.
  long long revision = 0;
  Values base;
  if (const auto text = readFileIfPresent(journal_)) {
    // A journal that does not parse, or that names another account, leaves revision 0 and an empty
    // base, which the merge below treats as a first sync.
    const auto json = nlohmann::json::parse(*text, nullptr, false);
    if (!json.is_discarded() && json.is_object() && json.value("account", "") == user->userId &&
        json.contains("revision") && json["revision"].is_number_integer() &&
        json.contains("text") && json["text"].is_string()) {
      revision = json["revision"].get<long long>();
      base = valuesOf(json["text"].get<std::string>());
    }
  }
  try {
    for (int attempt = 0; attempt < 3; ++attempt) {
      const auto theirs = co_await CallAwaiter(service_->getSettings(), waiting_);
      Values merged = valuesOf(theirs.text);
      const Values remote = merged;
      // A device's first sync takes the account's settings if it keeps any (the device's
      // differing values are named); else the device's values are the account's first.
      const bool first = revision == 0;
      if (first && theirs.revision > 0) {
        for (const auto& [key, value] : local)
          if (remote.contains(key) && remote.at(key) != value)
            report.lines.push_back("the account's " + key + " " + std::to_string(remote.at(key)) +
                                   " replaces this device's " + std::to_string(value));
      }
      for (const auto& [key, value] : local) {
        if (first && theirs.revision > 0 && remote.contains(key))
          continue;
        const auto b = base.find(key);
        // With base 5, here 5 and account 7, merged keeps the account's 7. Here 6 and account 5
        // gives 6 without a line; here 6 and account 7 gives 6 and a conflict line.
        if (!first && b != base.end() && b->second == value)
          continue; // not changed here
        const auto r = remote.find(key);
        if (r != remote.end() && r->second != value && (b == base.end() || r->second != b->second))
          report.lines.push_back("conflict: " + key + " is " + std::to_string(r->second) +
                                 " on the account; this device's " + std::to_string(value) +
                                 " is kept");
        merged[key] = value;
      }
      long long now = theirs.revision;
      if (merged != remote || theirs.revision == 0) {
        try {
          now = (co_await CallAwaiter(service_->putSettings(textOf(merged), theirs.revision),
                                      waiting_))
                    .revision;
        } catch (const AuthError& e) {
          // The text and the revision sent must come from the same read, so the retry fetches both
          // again.
          if (e.code() == kSongConflict)
            continue; // changed again meanwhile: merged anew
          throw;
        }
      }
      nlohmann::json journal = {
          {"account", user->userId}, {"revision", now}, {"text", textOf(merged)}};
      writeFileAtomically(journal_, journal.dump(2) + "\n");
      report.values = merged;
      co_return report;
    }
    // Reached when all three puts met a conflict; the journal is untouched, so the next pass
    // starts from the same base.
    report.state = SongSync::State::Pending;
  } catch (const AuthError& e) {
    if (e.code() == kInvalidSettings) {
      report.lines.push_back(std::string("refused settings: ") + e.what());
      co_return report;
    }
    report.state =
        e.code() == kNotSignedIn ? SongSync::State::SignInNeeded : SongSync::State::Pending;
  } catch (const std::exception& e) {
    // The journal could not be written: the next pass merges again.
    report.state = SongSync::State::Pending;
    report.lines.push_back(std::string("stopped: ") + e.what());
  }
  co_return report;
}

} // namespace kalimba::auth
