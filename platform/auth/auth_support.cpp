/*
 * Runs queued work on a fixed set of threads, makes and hashes tokens, checks sign-up input,
 * writes mails as files and turns dropped files into push messages. Work passes from run() through
 * a mutex-guarded queue to loop(), which the destructor lets drain before it joins. Mails go
 * through writePrivateFile(), with randomToken() giving part of their names. Push handlers are
 * only stored when registered: nothing reaches them until deliver() is called, which hands out the
 * registration token first and the inbox messages after it.
 */
#include "platform/auth/auth_support.h"

#include <sodium.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <sstream>

#include "platform/data/file_ops.h"

namespace kalimba::auth {

namespace {

void initSodiumOnce() {
  // A function-local static is initialised once even when several threads arrive together.
  // sodium_init() returns 1 when the library was already started, so only a negative value is a
  // failure.
  static const int ready = sodium_init();
  if (ready < 0)
    throw AuthError(kStorageFailure, "the crypto library could not start");
}

std::string hexOf(const unsigned char* bytes, std::size_t size) {
  // sodium_bin2hex() also writes a closing NUL, hence the extra character, dropped again below: 32
  // bytes need 65 characters and leave 64.
  std::string hex(size * 2 + 1, '\0');
  sodium_bin2hex(hex.data(), hex.size(), bytes, size);
  hex.pop_back();
  return hex;
}

} // namespace

WorkerPool::WorkerPool(int threads) {
  for (int i = 0; i < threads; ++i)
    threads_.emplace_back([this] { loop(); });
}

WorkerPool::~WorkerPool() {
  {
    // The flag changes under the mutex so that a worker cannot test the wait condition, miss the
    // notification and then sleep for good, which would hang the join.
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  for (auto& t : threads_)
    t.join();
}

void WorkerPool::run(std::function<void()> work) {
  // With no threads the work is finished when run() returns, and whatever it throws reaches the
  // caller.
  if (threads_.empty()) {
    work();
    return;
  }
  {
    std::lock_guard lock(mutex_);
    queue_.push_back(std::move(work));
  }
  wake_.notify_one();
}

void WorkerPool::loop() {
  for (;;) {
    std::function<void()> work;
    {
      std::unique_lock lock(mutex_);
      wake_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
      // Woken with an empty queue means stopping_ is set. While work remains the thread goes on
      // taking it, so operations queued before destruction still complete.
      if (queue_.empty())
        return;
      work = std::move(queue_.front());
      queue_.pop_front();
    }
    // Runs unlocked, so other workers can take work and this one may queue more. Work must not let
    // an exception out: on a worker thread that would terminate the process.
    work();
  }
}

void writePrivateFile(const std::filesystem::path& path, std::string_view bytes) {
  writeFileAtomically(path, bytes, FileOps::ownerOnly());
}

std::optional<std::string> readFileIfPresent(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in)
    return std::nullopt;
  std::ostringstream text;
  // An empty file sets the fail bit on `text`, but str() still gives an empty string, so an empty
  // file stays distinct from one that could not be opened.
  text << in.rdbuf();
  return text.str();
}

std::string randomToken() {
  initSodiumOnce();
  unsigned char bytes[32];
  randombytes_buf(bytes, sizeof bytes);
  return hexOf(bytes, sizeof bytes);
}

std::string tokenDigest(std::string_view token) {
  initSodiumOnce();
  unsigned char digest[crypto_hash_sha256_BYTES];
  // Hashes the token's characters as given, not the bytes its hexadecimal digits stand for.
  crypto_hash_sha256(digest, reinterpret_cast<const unsigned char*>(token.data()), token.size());
  return hexOf(digest, sizeof digest);
}

std::size_t characterCount(std::string_view utf8) {
  // Counts the bytes that are not UTF-8 continuation bytes (10xxxxxx). "é" is C3 A9: C3 counts, A9
  // masks to 80 and does not, which makes one character.
  return static_cast<std::size_t>(std::count_if(utf8.begin(), utf8.end(), [](char c) {
    return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  }));
}

void checkEmail(std::string_view email) {
  if (email.empty() || email.find('@') == std::string_view::npos)
    throw AuthError(kInvalidArgument, "the e-mail address is malformed");
  // The address becomes part of a mail's To line, where a line break would begin another header.
  if (email.find('\0') != std::string_view::npos || email.find('\n') != std::string_view::npos ||
      email.find('\r') != std::string_view::npos)
    throw AuthError(kInvalidArgument, "the e-mail address holds a control character");
}

void checkNewPassword(std::string_view password) {
  if (characterCount(password) < kMinPasswordLength)
    throw AuthError(kWeakPassword, "the password is too weak");
}

std::filesystem::path writeMail(const std::filesystem::path& outbox, std::string_view to,
                                std::string_view subject, std::string_view body) {
  std::filesystem::create_directories(outbox);
  auto now = std::chrono::system_clock::now().time_since_epoch();
  // The time in microseconds comes first; the eight random digits keep two mails of the same
  // microsecond apart.
  auto name = std::to_string(std::chrono::duration_cast<std::chrono::microseconds>(now).count()) +
              "-" + randomToken().substr(0, 8) + ".eml";
  std::string mail;
  mail += "From: Kalimba accounts <accounts@kalimba.invalid>\r\n";
  mail += "To: ";
  mail += to;
  mail += "\r\nSubject: ";
  mail += subject;
  mail += "\r\nContent-Type: text/plain; charset=utf-8\r\n\r\n";
  mail += body;
  auto path = outbox / name;
  writePrivateFile(path, mail);
  return path;
}

FolderPushMessaging::FolderPushMessaging(std::filesystem::path inbox)
    : inbox_(std::move(inbox)), token_(randomToken()) {}

void FolderPushMessaging::onTokenReceived(TokenHandler handler) {
  std::lock_guard lock(mutex_);
  tokenHandlers_.push_back(std::move(handler));
}

void FolderPushMessaging::onMessageReceived(MessageHandler handler) {
  std::lock_guard lock(mutex_);
  messageHandlers_.push_back(std::move(handler));
}

void writeVerificationMail(const std::filesystem::path& outbox, std::string_view to) {
  writeMail(outbox, to, "Confirm your e-mail address",
            "Hello,\r\n\r\nplease confirm that this address belongs to your Kalimba account.\r\n");
}

void writeResetMail(const std::filesystem::path& outbox, std::string_view to,
                    const std::string& token) {
  writeMail(outbox, to, "Reset your password",
            "Someone asked to reset the password of your Kalimba account. If it was you, use this"
            " one-time code within an hour:\r\n\r\n    " +
                token + "\r\n\r\nIf it was not, ignore this mail.\r\n");
}

// The messages of the files in `inbox`, in name order; each file is removed once read.
std::vector<PushMessage> takeInboxMessages(const std::filesystem::path& inbox) {
  std::error_code ec;
  std::vector<std::filesystem::path> files;
  // With `ec`, a folder that cannot be opened gives an empty range and so no messages, not an
  // exception.
  for (const auto& entry : std::filesystem::directory_iterator(inbox, ec)) {
    auto name = entry.path().filename().string();
    if (name.empty() || name.front() == '.' || name.ends_with(".part"))
      continue;
    if (entry.is_regular_file(ec))
      files.push_back(entry.path());
  }
  // Directory iteration has no defined order; sorting makes the delivery order follow the names.
  std::sort(files.begin(), files.end());
  std::vector<PushMessage> messages;
  for (const auto& file : files) {
    auto text = readFileIfPresent(file);
    std::filesystem::remove(file, ec);
    if (!text)
      continue;
    PushMessage message;
    std::string_view rest = *text;
    // Headers up to the first empty line; only From counts.
    while (!rest.empty()) {
      auto end = rest.find('\n');
      // Without a line break `end` is npos and the line is all that remains. "From: a\r\n\r\nhi"
      // gives "From: a", then an empty line that ends the headers, and leaves "hi" as the body. A
      // file with no empty line has an empty body.
      auto line = rest.substr(0, end);
      rest = end == std::string_view::npos ? std::string_view{} : rest.substr(end + 1);
      if (!line.empty() && line.back() == '\r')
        line.remove_suffix(1);
      if (line.empty())
        break;
      if (line.starts_with("From:")) {
        line.remove_prefix(5);
        while (!line.empty() && line.front() == ' ')
          line.remove_prefix(1);
        message.from = std::string(line);
      }
    }
    message.body = std::string(rest);
    messages.push_back(std::move(message));
  }
  return messages;
}

void FolderPushMessaging::deliver() {
  // Handlers are called outside the lock (they may add handlers); copied only when there is work.
  std::vector<TokenHandler> newTokenHandlers;
  bool listened;
  {
    std::lock_guard lock(mutex_);
    // Takes only the handlers added since the last delivery, so each gets the token once. With two
    // registered the first call hands it to both and sets tokensHanded_ to 2; a third added later
    // is the only one in the next call.
    newTokenHandlers.assign(tokenHandlers_.begin() + static_cast<std::ptrdiff_t>(tokensHanded_),
                            tokenHandlers_.end());
    tokensHanded_ = tokenHandlers_.size();
    listened = !messageHandlers_.empty();
  }
  for (auto& handler : newTokenHandlers)
    handler(token_);
  // Messages wait in the inbox until somebody listens.
  if (!listened || deliveries_++ % kInboxEvery != 0)
    return;
  // The counter moves only while somebody listens, so the first delivery with a listener reads the
  // inbox at once, then the 16th and the 31st. It is not under mutex_: deliver() must not run on
  // two threads at once.
  const std::vector<PushMessage> messages = takeInboxMessages(inbox_);
  if (messages.empty())
    return;
  std::vector<MessageHandler> messageHandlers;
  {
    std::lock_guard lock(mutex_);
    // Copied after the files are read, so a handler added in the meantime gets these messages too.
    messageHandlers = messageHandlers_;
  }
  for (const auto& message : messages)
    for (auto& handler : messageHandlers)
      handler(message);
}

} // namespace kalimba::auth
