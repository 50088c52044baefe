/*
 * Runs queued work on threads, makes tokens and their digests, checks and normalises what users
 * type, and carries mail and push messages as files in folders. Text checks go from UTF-8 to
 * UTF-16 for ICU and report refusals by throwing AuthError; emailKey builds on normalisedEmail, so
 * an address is checked before it is folded. Mail text goes through writeMail, which names the
 * file and writes it owner-only. Push messages run the other way: deliver empties the inbox folder
 * through takeInboxMessages and calls the handlers, sharing the handler lists with the registering
 * threads under one mutex.
 */
#include "platform/auth/auth_support.h"

#include <sodium.h>
#include <unicode/uchar.h>
#include <unicode/unorm2.h>
#include <unicode/ustring.h>
#include <unicode/utf16.h>

#include <algorithm>
#include <charconv>
#include <chrono>

#include "platform/data/file_ops.h"

namespace kalimba::auth {

namespace {

void initSodiumOnce() {
  // The static runs sodium_init a single time even when threads race here. A failure is
  // remembered, so later calls throw again instead of retrying.
  static const int ready = sodium_init();
  if (ready < 0)
    throw AuthError(kStorageFailure, "the crypto library could not start");
}

std::string hexOf(const unsigned char* bytes, std::size_t size) {
  // sodium_bin2hex also writes a terminating NUL, hence the extra byte that pop_back removes: 32
  // bytes need 65 characters of room and give 64.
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
    // The flag is set under the lock so that a worker between testing its condition and falling
    // asleep cannot miss the wake-up.
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  for (auto& t : threads_)
    t.join();
}

// With no threads the work runs here, before run returns, and its exceptions reach the caller. On
// a pool thread nothing catches them, so work that throws there ends the process.
void WorkerPool::run(std::function<void()> work) {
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
      // An empty queue after the wait means stopping_. Testing the queue rather than the flag lets
      // work already queued finish before the destructor's joins return.
      if (queue_.empty())
        return;
      work = std::move(queue_.front());
      queue_.pop_front();
    }
    // Runs with the mutex released, so other workers can take work and this work may itself call
    // run.
    work();
  }
}

void writePrivateFile(const std::filesystem::path& path, std::string_view bytes) {
  writeFileAtomically(path, bytes, FileOps::ownerOnly());
}

// 32 random bytes as 64 hex digits, which can stand in a mail or a file name without escaping.
std::string randomToken() {
  initSodiumOnce();
  unsigned char bytes[32];
  randombytes_buf(bytes, sizeof bytes);
  return hexOf(bytes, sizeof bytes);
}

// No salt goes in, so equal tokens give equal digests and can be matched by digest alone. That
// suits long random tokens, not passwords.
std::string tokenDigest(std::string_view token) {
  initSodiumOnce();
  unsigned char digest[crypto_hash_sha256_BYTES];
  crypto_hash_sha256(digest, reinterpret_cast<const unsigned char*>(token.data()), token.size());
  return hexOf(digest, sizeof digest);
}

std::size_t characterCount(std::string_view utf8) {
  // Counts the bytes that do not continue a UTF-8 sequence: "é" as C3 A9 counts 1. It does not
  // validate, and a separate combining accent counts as a character of its own.
  return static_cast<std::size_t>(std::count_if(utf8.begin(), utf8.end(), [](char c) {
    return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  }));
}

namespace {

// Characters an address or a name may not hold: they hide or reorder what a reader sees.
bool invisibleOrControl(UChar32 c) {
  if (u_charType(c) == U_CONTROL_CHAR || u_charType(c) == U_FORMAT_CHAR)
    return true; // Cc; Cf holds the zero-width and bidirectional controls
  // The line and paragraph separators have categories of their own, so the test above does not
  // catch them.
  return c == 0x2028 || c == 0x2029;
}

// What a name may not hold: terminal controls and what reorders the text around it. Joiners
// stay, emoji sequences need them.
bool controlOrBidi(UChar32 c) {
  // Listed one by one because the zero-width joiner shares the format category with the direction
  // controls; refusing the whole category would refuse joined emoji.
  return u_charType(c) == U_CONTROL_CHAR || c == 0x200E || c == 0x200F ||
         (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069) || c == 0x2028 || c == 0x2029;
}

std::u16string utf16Of(std::string_view utf8, const char* what, int code) {
  // UTF-8 never becomes more UTF-16 units than it had bytes, so this room suffices. Malformed
  // input fails the conversion and is reported with the caller's code.
  std::u16string out(utf8.size() + 1, u'\0');
  int32_t length = 0;
  UErrorCode status = U_ZERO_ERROR;
  u_strFromUTF8(out.data(), static_cast<int32_t>(out.size()), &length, utf8.data(),
                static_cast<int32_t>(utf8.size()), &status);
  if (U_FAILURE(status))
    throw AuthError(code, std::string(what) + " is not valid UTF-8");
  out.resize(static_cast<std::size_t>(length));
  return out;
}

std::string utf8Of(const std::u16string& text) {
  // One UTF-16 unit needs at most 3 bytes; a surrogate pair needs 4 for its two units.
  std::string out(text.size() * 3 + 1, '\0');
  int32_t length = 0;
  UErrorCode status = U_ZERO_ERROR;
  u_strToUTF8(out.data(), static_cast<int32_t>(out.size()), &length, text.data(),
              static_cast<int32_t>(text.size()), &status);
  if (U_FAILURE(status))
    throw AuthError(kInvalidArgument, "the text cannot be kept as UTF-8");
  out.resize(static_cast<std::size_t>(length));
  return out;
}

std::u16string nfcOf(const std::u16string& text) {
  UErrorCode status = U_ZERO_ERROR;
  // A failure here stays in status, which makes the ICU call below do nothing, so the single check
  // afterwards covers both.
  const UNormalizer2* nfc = unorm2_getNFCInstance(&status);
  std::u16string out(text.size() * 3 + 1, u'\0');
  int32_t length = unorm2_normalize(nfc, text.data(), static_cast<int32_t>(text.size()), out.data(),
                                    static_cast<int32_t>(out.size()), &status);
  if (U_FAILURE(status))
    throw AuthError(kInvalidArgument, "the text cannot be normalised");
  out.resize(static_cast<std::size_t>(length));
  return out;
}

// Each code point of `text`, in order.
template <class Visit> void forEachCodePoint(const std::u16string& text, Visit visit) {
  int32_t i = 0;
  const auto length = static_cast<int32_t>(text.size());
  while (i < length) {
    UChar32 c = 0;
    // Advances i by one unit, or by two for a surrogate pair.
    U16_NEXT(text.data(), i, length, c);
    visit(c);
  }
}

} // namespace

std::string normalisedEmail(std::string_view email) {
  // A coarse bound before any conversion, leaving room for outer spaces and uncomposed accents.
  // The exact limit is applied to the finished address below.
  if (email.size() > 4 * kMaxEmailBytes)
    throw AuthError(kTooLong, "the e-mail address is too long");
  auto text = utf16Of(email, "the e-mail address", kInvalidEmail);
  std::size_t first = 0, last = text.size();
  // Testing single units is enough, as Unicode has no white space outside the 16-bit range.
  while (first < last && u_isUWhiteSpace(text[first]))
    ++first;
  while (last > first && u_isUWhiteSpace(text[last - 1]))
    --last;
  // "e" plus a combining acute and the single "é" become the same text here. The checks below
  // therefore see the form that is returned.
  text = nfcOf(text.substr(first, last - first));
  std::size_t ats = 0;
  forEachCodePoint(text, [&](UChar32 c) {
    if (invisibleOrControl(c))
      throw AuthError(kInvalidEmail, "the e-mail address holds a control or invisible character");
    if (u_isUWhiteSpace(c))
      throw AuthError(kInvalidEmail, "the e-mail address holds a space");
    ats += c == '@';
  });
  auto at = text.find(u'@');
  // "a@b" passes with at = 1 and size 3; "@b" and "a@" fail. Without an @ the count is 0, which
  // refuses the address before the npos position matters.
  if (ats != 1 || at == 0 || at + 1 == text.size())
    throw AuthError(kInvalidEmail, "the e-mail address is malformed");
  auto out = utf8Of(text);
  if (out.size() > kMaxEmailBytes)
    throw AuthError(kTooLong, "the e-mail address is too long");
  return out;
}

std::string emailKey(std::string_view email) {
  auto text = utf16Of(normalisedEmail(email), "the e-mail address", kInvalidEmail);
  // Full case folding can lengthen text, "ß" to "ss" and a few characters to three, hence the
  // triple room.
  std::u16string folded(text.size() * 3 + 1, u'\0');
  UErrorCode status = U_ZERO_ERROR;
  int32_t length = u_strFoldCase(folded.data(), static_cast<int32_t>(folded.size()), text.data(),
                                 static_cast<int32_t>(text.size()), U_FOLD_CASE_DEFAULT, &status);
  if (U_FAILURE(status))
    throw AuthError(kInvalidEmail, "the e-mail address cannot be compared");
  folded.resize(static_cast<std::size_t>(length));
  // Folding can leave text that is no longer composed, so it is normalised again to keep equal
  // addresses equal.
  return utf8Of(nfcOf(folded));
}

void checkEmail(std::string_view email) {
  (void)normalisedEmail(email);
}

// The upper limit counts bytes and the lower one characters, so accented letters do not make a
// short password look longer.
void checkNewPassword(std::string_view password) {
  if (password.size() > kMaxPasswordBytes)
    throw AuthError(kTooLong, "the password is too long");
  if (characterCount(password) < kMinPasswordLength)
    throw AuthError(kWeakPassword, "the password is too weak");
}

// Empty text passes, and so does a final newline. A blank line between others is refused, because
// it has no '='.
void checkSettingsText(std::string_view text) {
  std::size_t lines = 0;
  while (!text.empty()) {
    const auto end = text.find('\n');
    const auto line = text.substr(0, end);
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    const auto eq = line.find('=');
    const auto key = line.substr(0, eq);
    bool good = ++lines <= kMaxSettingsLines && eq != std::string_view::npos && !key.empty() &&
                key.size() <= 64;
    for (char c : key)
      good = good && ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                      c == '_');
    int value = 0;
    if (good) {
      const auto digits = line.substr(eq + 1);
      // from_chars takes a minus but no plus or leading space, and reports numbers outside int.
      // Requiring it to stop at the end refuses "a=12x" and a line ending in a carriage return;
      // "a=-3" passes.
      const auto [at, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
      good = ec == std::errc() && at == digits.data() + digits.size() && !digits.empty();
    }
    if (!good)
      throw AuthError(kInvalidSettings, "settings line " + std::to_string(lines) +
                                            " is not key=integer (at most " +
                                            std::to_string(kMaxSettingsLines) + " lines)");
  }
}

void checkDisplayName(std::string_view name, bool emptyAllowed) {
  // A UTF-8 character takes at most 4 bytes, so the byte bound refuses no valid name that the
  // character count would allow. It also bounds malformed input, whose continuation bytes are not
  // counted.
  if (name.size() > 4 * kMaxDisplayNameLength || characterCount(name) > kMaxDisplayNameLength)
    throw AuthError(kTooLong, "the name is too long");
  auto text = utf16Of(name, "the name", kInvalidName);
  bool blank = true;
  forEachCodePoint(text, [&](UChar32 c) {
    if (controlOrBidi(c))
      throw AuthError(kInvalidName, "the name holds a control or direction character");
    blank = blank && u_isUWhiteSpace(c);
  });
  // A name of spaces alone counts as empty, so emptyAllowed decides about it too.
  if (blank && !emptyAllowed)
    throw AuthError(kInvalidName, "the name is empty");
}

// The recipient and subject go into header lines as given, so they must hold no line breaks. An
// address from normalisedEmail holds none.
std::filesystem::path writeMail(const std::filesystem::path& outbox, std::string_view to,
                                std::string_view subject, std::string_view body) {
  std::filesystem::create_directories(outbox);
  auto now = std::chrono::system_clock::now().time_since_epoch();
  // The random part keeps two mails written in the same microsecond apart.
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
  // Only ever append here: deliver remembers by position which handlers already have the token.
  tokenHandlers_.push_back(std::move(handler));
}

void FolderPushMessaging::onMessageReceived(MessageHandler handler) {
  std::lock_guard lock(mutex_);
  messageHandlers_.push_back(std::move(handler));
}

void writeVerificationMail(const std::filesystem::path& outbox, std::string_view to,
                           const std::string& code) {
  // The day is only wording here; if the code's lifetime changes, this sentence must change with
  // it.
  writeMail(outbox, to, "Confirm your e-mail address",
            "Hello,\r\n\r\nplease confirm that this address belongs to your Kalimba account:"
            " enter this code in the app, signed in, within a day:\r\n\r\n    " +
                code + "\r\n\r\nIf you have no Kalimba account, ignore this mail.\r\n");
}

void writeResetMail(const std::filesystem::path& outbox, std::string_view to,
                    const std::string& token) {
  writeMail(outbox, to, "Reset your password",
            "Someone asked to reset the password of your Kalimba account. If it was you, enter"
            " this code in the app, with your new password, within an hour:\r\n\r\n    " +
                token + "\r\n\r\nIf it was not, ignore this mail.\r\n");
}

// The messages of the files in `inbox`, in name order; each file is removed once read.
std::vector<PushMessage> takeInboxMessages(const std::filesystem::path& inbox) {
  // The error code keeps a missing inbox from throwing: the loop then has no entries and the
  // result is empty.
  std::error_code ec;
  std::vector<std::filesystem::path> files;
  for (const auto& entry : std::filesystem::directory_iterator(inbox, ec)) {
    auto name = entry.path().filename().string();
    // Lets a sender write under a hidden or .part name and rename the file when it is complete, so
    // that no half-written message is read.
    if (name.empty() || name.front() == '.' || name.ends_with(".part"))
      continue;
    if (entry.is_regular_file(ec))
      files.push_back(entry.path());
  }
  // Directory order is unspecified. Names compare as text, so "10" comes before "9".
  std::sort(files.begin(), files.end());
  std::vector<PushMessage> messages;
  for (const auto& file : files) {
    auto text = readFileIfPresent(file);
    // Removed before the handlers run, so a handler that throws does not bring the message back.
    std::filesystem::remove(file, ec);
    if (!text)
      continue;
    PushMessage message;
    std::string_view rest = *text;
    // Headers up to the first empty line; only From counts.
    while (!rest.empty()) {
      // "From: Ana\n\nHi" gives from "Ana" and body "Hi". A file without an empty line is all
      // headers and has an empty body; of several From lines the last counts.
      auto end = rest.find('\n');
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
    // Takes the handlers added since the last call: with 2 handed and 3 registered, only the
    // third. The count moves before they are called, so a nested deliver does not hand them the
    // token again.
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
  // Only deliveries made with a message handler present advance the counter, and one in
  // kInboxEvery of those gets here, which spares a folder scan on each call. The counter is used
  // outside the lock, so deliver belongs to one thread.
  const std::vector<PushMessage> messages = takeInboxMessages(inbox_);
  if (messages.empty())
    return;
  std::vector<MessageHandler> messageHandlers;
  {
    std::lock_guard lock(mutex_);
    // Copied after the token handlers ran, so message handlers they added get this batch. One
    // added by a message handler starts with the next batch.
    messageHandlers = messageHandlers_;
  }
  for (const auto& message : messages)
    for (auto& handler : messageHandlers)
      handler(message);
}

} // namespace kalimba::auth
