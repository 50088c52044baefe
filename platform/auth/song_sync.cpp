#include "platform/auth/song_sync.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <set>
#include <utility>

#include "platform/auth/auth_support.h"
#include "platform/data/file_ops.h"

namespace kalimba::auth {

// Named, not anonymous: a pass's coroutine frame holds them, and the batched build includes this
// file, where g++ refuses a frame of types without linkage.
namespace song_pass {

// Ends a pass: what is left waits for the next.
struct Stop {
  SongSync::State state;
};

// Codes that end the pass rather than refuse one song.
void stopOn(const AuthError& e) {
  if (e.code() == kNotSignedIn)
    throw Stop{SongSync::State::SignInNeeded};
  switch (e.code()) {
  case kSongConflict:
  case kSongTooLarge:
  case kTooManySongs:
  case kInvalidSongName:
  case kInvalidSong:
  case kSongNotFound:
    return;
  default:
    throw Stop{SongSync::State::Pending};
  }
}

} // namespace song_pass

namespace {

constexpr const char* kCopySuffix = " (from the account";

} // namespace

SongSync::SongSync(std::shared_ptr<AuthService> service, Options options)
    : service_(std::move(service)), options_(std::move(options)) {}

std::string SongSync::copyName(const std::string& name, const std::vector<std::string>& taken) {
  const std::string stem = name.substr(0, name.size() - 5); // without ".json"
  for (int n = 1;; ++n) {
    // Built by appending: g++ 12 at -O3 warns falsely (-Wrestrict) about a literal's operator+.
    std::string tail = kCopySuffix;
    if (n > 1) {
      tail += ' ';
      tail += std::to_string(n);
    }
    tail += ").json";
    const std::size_t room = kMaxSongNameBytes - tail.size();
    std::string candidate = stem.substr(0, room);
    while (!candidate.empty() && (candidate.back() == ' ' || candidate.back() == '.'))
      candidate.pop_back();
    candidate += tail;
    if (std::find(taken.begin(), taken.end(), candidate) == taken.end())
      return candidate;
  }
}

SongSync::Journal SongSync::loadJournal(const std::string& account) const {
  Journal journal;
  journal.account = account;
  const auto text = readFileIfPresent(options_.journal);
  if (!text)
    return journal;
  const auto json = nlohmann::json::parse(*text, nullptr, false);
  // Another account's journal says nothing of this one's songs: every file is new to it.
  if (json.is_discarded() || !json.is_object() || json.value("account", "") != account ||
      !json.contains("songs") || !json["songs"].is_object())
    return journal;
  for (const auto& [name, known] : json["songs"].items()) {
    if (!known.is_object() || !known.contains("revision") ||
        !known["revision"].is_number_integer() || !known.contains("digest") ||
        !known["digest"].is_string())
      continue;
    journal.songs[name] = {known["revision"].get<long long>(), known["digest"].get<std::string>()};
  }
  return journal;
}

long long SongSync::knownRevision(const std::string& name) const {
  const auto user = service_->currentUser();
  if (!user)
    return 0;
  const auto journal = loadJournal(user->userId);
  const auto it = journal.songs.find(name);
  return it == journal.songs.end() ? 0 : it->second.revision;
}

void SongSync::saveJournal(const Journal& journal) const {
  nlohmann::json json;
  json["account"] = journal.account;
  json["songs"] = nlohmann::json::object();
  for (const auto& [name, known] : journal.songs)
    json["songs"][name] = {{"revision", known.revision}, {"digest", known.digest}};
  writeFileAtomically(options_.journal, json.dump(2) + "\n");
}

// What a pass works on: the folder's songs as read, the journal and the report; its steps are
// members, not lambdas, for the same reason as song_pass.
struct SongSync::Pass {
  const SongSync& sync;
  Journal journal;
  std::map<std::string, std::string> local;
  Report report;

  void write(const std::string& name, const std::string& text, long long revision) {
    writeFileAtomically(sync.options_.songs / name, text);
    local[name] = text;
    journal.songs[name] = {revision, tokenDigest(text)};
    sync.saveJournal(journal);
  }
  void forget(const std::string& name) {
    journal.songs.erase(name);
    sync.saveJournal(journal);
  }
  void refused(const std::string& name, const AuthError& e) {
    report.lines.push_back("refused " + name + ": " + e.what());
  }
  // Sends `text` as `name` made on `base`; false when the service refused it (the song stays
  // here as it is).
  Task<bool> push(const std::string& name, const std::string& text, long long base,
                  bool* conflict) {
    if (sync.options_.validateSong) {
      try {
        sync.options_.validateSong(name, text);
      } catch (const std::exception& e) {
        report.lines.push_back("refused " + name + ": not a song: " + e.what());
        co_return false;
      }
    }
    try {
      auto record = co_await sync.answer(sync.service_->putSong(name, text, base));
      journal.songs[name] = {record.revision, tokenDigest(text)};
      sync.saveJournal(journal);
      co_return true;
    } catch (const AuthError& e) {
      song_pass::stopOn(e);
      if (e.code() == kSongConflict && conflict)
        *conflict = true;
      else
        refused(name, e);
    }
    co_return false;
  }
};

SongSync::Report SongSync::run() {
  auto task = pass();
  return task.result();
}

Task<SongSync::Report> SongSync::pass() {
  const auto user = service_->currentUser();
  if (!user) {
    Report signedOut;
    signedOut.state = State::SignInNeeded;
    co_return signedOut;
  }
  Pass p{*this, loadJournal(user->userId), {}, {}};
  Journal& journal = p.journal;
  auto& local = p.local;
  Report& report = p.report;
  std::error_code ec;
  std::filesystem::create_directories(options_.songs, ec);

  // The folder's songs; files of other kinds and ones being written (".name") are not songs.
  for (const auto& entry : std::filesystem::directory_iterator(options_.songs, ec)) {
    const std::string name = entry.path().filename().string();
    if (entry.path().extension() != ".json" || name.starts_with(".") || !entry.is_regular_file(ec))
      continue;
    try {
      checkSongName(name);
    } catch (const AuthError& e) {
      report.lines.push_back("refused " + name + ": " + e.what());
      continue;
    }
    if (auto text = readFileIfPresent(entry.path()))
      local[name] = std::move(*text);
  }

  try {
    std::map<std::string, SongRecord> remote;
    try {
      for (auto& song : co_await answer(service_->listSongs())) {
        // A name is a file's in the folder: one outside the rules never becomes a path here.
        try {
          checkSongName(song.name);
        } catch (const AuthError& e) {
          report.lines.push_back(std::string("refused a song of the account: ") + e.what());
          continue;
        }
        remote[song.name] = std::move(song);
      }
    } catch (const AuthError& e) {
      song_pass::stopOn(e);
      throw song_pass::Stop{State::Pending};
    }

    std::set<std::string> names;
    for (const auto& [name, text] : local)
      names.insert(name);
    for (const auto& [name, known] : journal.songs)
      names.insert(name);
    for (const auto& [name, song] : remote)
      names.insert(name);

    for (const std::string& name : names) {
      const auto l = local.find(name);
      const auto j = journal.songs.find(name);
      const auto r = remote.find(name);
      const bool here = l != local.end();
      const bool known = j != journal.songs.end();
      const bool there = r != remote.end();
      const bool changed = here && (!known || tokenDigest(l->second) != j->second.digest);

      if (here && !changed) {
        if (!there) {
          // Known but not kept there (a store made anew): sent again.
          if (co_await p.push(name, l->second, 0, nullptr))
            report.lines.push_back("pushed " + name);
        } else if (r->second.revision > j->second.revision) {
          if (r->second.deleted) {
            std::filesystem::remove(options_.songs / name, ec);
            local.erase(name);
            p.forget(name);
            report.lines.push_back("deleted " + name + " (deleted on the account)");
          } else {
            auto song = co_await answer(service_->getSong(name));
            p.write(name, song.text, song.revision);
            report.lines.push_back("pulled " + name);
          }
        }
        continue;
      }

      if (here) {
        bool conflict = false;
        if (co_await p.push(name, l->second, known ? j->second.revision : 0, &conflict)) {
          report.lines.push_back("pushed " + name);
          continue;
        }
        if (!conflict)
          continue;
        // Changed on both sides: the account's version is kept beside this one's.
        auto theirs = co_await answer(service_->getSong(name));
        if (!theirs.deleted && theirs.text != l->second) {
          std::vector<std::string> taken;
          for (const auto& n : names)
            taken.push_back(n);
          for (const auto& [n, text] : local)
            taken.push_back(n);
          const std::string copy = copyName(name, taken);
          writeFileAtomically(options_.songs / copy, theirs.text);
          local[copy] = theirs.text;
          report.lines.push_back("conflict: " + name +
                                 " changed on the account too; its version is kept as " + copy);
          if (co_await p.push(copy, theirs.text, 0, nullptr))
            report.lines.push_back("pushed " + copy);
        } else if (theirs.deleted) {
          report.lines.push_back("conflict: " + name +
                                 " was deleted on the account; this edit keeps it");
        }
        if (theirs.text == l->second && !theirs.deleted) {
          journal.songs[name] = {theirs.revision, tokenDigest(l->second)};
          saveJournal(journal);
        } else if (co_await p.push(name, l->second, theirs.revision, nullptr)) {
          report.lines.push_back("pushed " + name);
        }
        continue;
      }

      if (known) {
        // Deleted here.
        if (!there || r->second.deleted) {
          p.forget(name);
          continue;
        }
        bool editedThere = false;
        try {
          co_await answer(service_->deleteSong(name, j->second.revision));
          p.forget(name);
          report.lines.push_back("deleted " + name + " on the account");
        } catch (const AuthError& e) {
          song_pass::stopOn(e);
          if (e.code() == kSongNotFound)
            p.forget(name);
          else if (e.code() == kSongConflict)
            editedThere = true;
          else
            p.refused(name, e);
        }
        if (editedThere) {
          // Edited elsewhere since: the edit wins over the deletion.
          auto song = co_await answer(service_->getSong(name));
          if (song.deleted) {
            p.forget(name);
          } else {
            p.write(name, song.text, song.revision);
            report.lines.push_back(
                "conflict: " + name +
                " was deleted here but changed on the account; the change is kept");
          }
        }
        continue;
      }

      if (there && !r->second.deleted) {
        auto song = co_await answer(service_->getSong(name));
        if (!song.deleted) {
          p.write(name, song.text, song.revision);
          report.lines.push_back("pulled " + name);
        }
      }
    }
  } catch (const song_pass::Stop& stop) {
    report.state = stop.state;
  } catch (const AuthError& e) {
    // A failed read of one song: the rest waits for the next pass.
    report.state = e.code() == kNotSignedIn ? State::SignInNeeded : State::Pending;
    report.lines.push_back(std::string("stopped: ") + e.what());
  } catch (const std::exception& e) {
    // The folder or the journal could not be written: what is done is journalled, the rest
    // waits.
    report.state = State::Pending;
    report.lines.push_back(std::string("stopped: ") + e.what());
  }

  for (const auto& [name, text] : local) {
    const auto j = journal.songs.find(name);
    if (j == journal.songs.end() || j->second.digest != tokenDigest(text))
      ++report.pending;
  }
  for (const auto& [name, known] : journal.songs)
    if (!local.contains(name))
      ++report.pending;
  co_return report;
}

} // namespace kalimba::auth
