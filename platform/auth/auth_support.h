#pragma once

// Pieces both drivers and the server share: the bounded worker pool, private files, tokens,
// mail into the outbox and push messages out of the inbox.

#include <condition_variable>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "platform/auth/auth_service.h"

namespace kalimba::auth {

// A fixed number of threads taking work from one queue; none runs it on the calling thread.
// Destruction runs what is queued, then joins.
class WorkerPool {
public:
  explicit WorkerPool(int threads);
  ~WorkerPool();
  WorkerPool(const WorkerPool&) = delete;
  WorkerPool& operator=(const WorkerPool&) = delete;

  void run(std::function<void()> work);

private:
  void loop();

  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::function<void()>> queue_;
  bool stopping_ = false;
  std::vector<std::thread> threads_;
};

// Starts `work` on the pool as an operation: its value succeeds it, an AuthError fails it as it
// is, any other exception fails it as kStorageFailure (with the exception's message).
template <class T, class Work> OperationPtr<T> startOperation(WorkerPool& pool, Work work) {
  auto op = std::make_shared<Operation<T>>();
  pool.run([op, work = std::move(work)]() mutable {
    try {
      op->succeed(work());
    } catch (const AuthError&) {
      op->fail(std::current_exception());
    } catch (const std::exception& e) {
      op->fail(std::make_exception_ptr(AuthError(kStorageFailure, e.what())));
    } catch (...) {
      op->fail(std::make_exception_ptr(AuthError(kStorageFailure, "unknown failure")));
    }
  });
  return op;
}

// Writes a file only its owner may read (mode 0600), atomically: writeFileAtomically through
// FileOps::ownerOnly().
void writePrivateFile(const std::filesystem::path& path, std::string_view bytes);
// The whole file, or nothing when it is not there.
std::optional<std::string> readFileIfPresent(const std::filesystem::path& path);

// 256 random bits as 64 hexadecimal digits.
std::string randomToken();
// The SHA-256 of a token, as 64 hexadecimal digits: what the store keeps of it.
std::string tokenDigest(std::string_view token);

// Passwords shorter than this many characters (code points) are refused as weak.
inline constexpr std::size_t kMinPasswordLength = 6;
std::size_t characterCount(std::string_view utf8);
// Longest e-mail address (bytes), display name (characters) and password (bytes) taken.
inline constexpr std::size_t kMaxEmailBytes = 254;
inline constexpr std::size_t kMaxDisplayNameLength = 100;
inline constexpr std::size_t kMaxPasswordBytes = 1024;
// The address as the service keeps it: without the white space around it, in NFC. Refuses
// (kInvalidEmail) what is not one address (one '@' with text on both sides, no white space
// inside), control, zero-width and bidirectional-override characters and text that is not UTF-8;
// kTooLong past kMaxEmailBytes.
std::string normalisedEmail(std::string_view email);
// What two addresses are compared by: the normalised address, case-folded (then NFC again).
std::string emailKey(std::string_view email);
void checkEmail(std::string_view email);
// Refuses a weak password (kWeakPassword), one past kMaxPasswordBytes (kTooLong).
void checkNewPassword(std::string_view password);
// Refuses a name past kMaxDisplayNameLength (kTooLong), one with control or bidirectional
// characters (kInvalidName), and an empty or blank one unless `emptyAllowed`.
void checkDisplayName(std::string_view name, bool emptyAllowed);

// What an account keeps of songs at most.
struct SongLimits {
  std::size_t maxBytes = 256 * 1024; // one song's text
  std::size_t maxSongs = 1000;       // songs an account keeps (tombstones not counted)
};
// Song names are file names of the songs folder: 1 to kMaxSongNameBytes bytes ending in
// ".json", of ASCII letters, digits, space and "._-()", starting with a letter or a digit,
// without "..". Throws AuthError kInvalidSongName saying which rule.
inline constexpr std::size_t kMaxSongNameBytes = 80;
void checkSongName(std::string_view name);
// An account's settings: at most kMaxSettingsLines lines "key=integer", each key 1 to 64 ASCII
// letters, digits or '_', each value a 32-bit integer. Throws AuthError kInvalidSettings.
inline constexpr std::size_t kMaxSettingsLines = 64;
void checkSettingsText(std::string_view text);

// Writes a mail as "<time>-<random>.eml" into `outbox` (mode 0600: a mail may carry a token).
// Returns the file written.
std::filesystem::path writeMail(const std::filesystem::path& outbox, std::string_view to,
                                std::string_view subject, std::string_view body);
// The service's two mails, the same from the embedded driver and the account server.
void writeVerificationMail(const std::filesystem::path& outbox, std::string_view to,
                           const std::string& code);
void writeResetMail(const std::filesystem::path& outbox, std::string_view to,
                    const std::string& token);

// The messages of the files in `inbox`, in name order; each file is removed once read.
std::vector<PushMessage> takeInboxMessages(const std::filesystem::path& inbox);

// Push messages from the files dropped into a folder. A file is "From: <sender>", an empty line
// and the body; files whose names start with '.' or end in ".part" are still being written.
class FolderPushMessaging final : public PushMessaging {
public:
  explicit FolderPushMessaging(std::filesystem::path inbox);

  void onTokenReceived(TokenHandler handler) override;
  void onMessageReceived(MessageHandler handler) override;
  void deliver() override;

  const std::string& registrationToken() const { return token_; }

private:
  std::filesystem::path inbox_;
  std::string token_;
  std::mutex mutex_;
  std::vector<TokenHandler> tokenHandlers_;
  std::size_t tokensHanded_ = 0;
  std::vector<MessageHandler> messageHandlers_;
  // The inbox is read at the first delivery and then every kInboxEvery-th: a frame need not
  // list a folder (four times a second at 60 frames a second is soon enough for a message).
  static constexpr unsigned kInboxEvery = 15;
  unsigned deliveries_ = 0;
};

} // namespace kalimba::auth
