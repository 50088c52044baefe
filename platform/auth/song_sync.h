#pragma once

#include <cstddef>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/async/task.h"
#include "platform/auth/auth_service.h"
#include "platform/auth/call_awaiter.h"

namespace kalimba::auth {

// Keeps a songs folder and the signed-in account's songs alike. The journal (a file beside the
// folder) holds, for each song, the revision and the digest of the text this device last had in
// common with the account: a file whose digest differs was edited here, a journalled file that
// is gone was deleted here, even across restarts and while offline. No edit is lost: when both
// sides changed a song, this device's text keeps the name and the account's is kept beside it
// as "NAME (from the account).json", on both sides; a deletion against an edit gives way to the
// edit.
class SongSync {
public:
  enum class State {
    Synced,      // folder and account agree (but for refused songs)
    Pending,     // the service could not be reached: the changes wait in the folder
    SignInNeeded // nobody is signed in, or the session has ended: the changes wait
  };
  struct Report {
    State state = State::Synced;
    // What was done and refused, one line a song: "pushed a.json", "pulled b.json",
    // "conflict: c.json changed on the account too; its version is kept as ...", "refused ...".
    std::vector<std::string> lines;
    // Songs changed here that are still to be sent.
    std::size_t pending = 0;
  };

  struct Options {
    std::filesystem::path songs;   // the folder (<data>/songs)
    std::filesystem::path journal; // <data>/songs-sync.json
    // The loader's check a song is held to before it is sent (null: none).
    SongValidator validateSong;
    // Block on a thread of the pass's own; Suspend where there are no threads.
    CallWaiting waiting = CallWaiting::Block;
  };

  SongSync(std::shared_ptr<AuthService> service, Options options);

  // One pass; blocks on the service, so never on the main thread. One at a time.
  Report run();
  // The same pass as a task: with CallWaiting::Block it has ended when this returns (run's
  // way); with Suspend it waits for each call suspended, on the thread that completes the calls.
  Task<Report> pass();

  // The revision the journal says this device last had of `name` for the signed-in account (0:
  // none): what a single push or delete is made on.
  long long knownRevision(const std::string& name) const;

  // The name a song's other version is kept under when `taken` holds names in use.
  static std::string copyName(const std::string& name, const std::vector<std::string>& taken);

private:
  struct Known {
    long long revision = 0;
    std::string digest;
  };
  struct Journal {
    std::string account;
    std::map<std::string, Known> songs;
  };
  struct Pass;
  Journal loadJournal(const std::string& account) const;
  void saveJournal(const Journal& journal) const;
  template <class T> CallAwaiter<T> answer(OperationPtr<T> op) const {
    return {std::move(op), options_.waiting};
  }

  std::shared_ptr<AuthService> service_;
  Options options_;
};

} // namespace kalimba::auth
