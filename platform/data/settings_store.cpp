/*
 * Keeps a sorted map of integers and texts in step with a line-based file. Construction with a
 * path loads and parses that file into the map; reads are then answered from memory. A change goes
 * through put or remove, which update the map and then have save write the whole of it out.
 * Loading also records in original_ what the first save must set aside, so keepOriginal has to run
 * before the file is replaced.
 */
#include "platform/data/settings_store.h"

#include <charconv>
#include <cstdint>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <system_error>
#include <variant>

#include "platform/core/log.h"

namespace kalimba {

namespace {

// First line of the file; a later format change bumps the number.
constexpr std::string_view kHeader = "kalimba-settings 1";

// Checked on writing and on reading alike: parse cuts the text at line breaks and a line at its
// first '=', so a key holding either would not come back as itself.
bool validKey(std::string_view key) {
  return !key.empty() && key.find_first_of("=\r\n") == std::string_view::npos;
}

// A settings file is a few hundred bytes; anything far larger is not one.
constexpr std::uintmax_t kMaxFileSize = std::uintmax_t{1} << 20;
// Flawed lines reported one by one; the rest are counted in one line.
constexpr int kMaxReportedLines = 20;

// A line break has to be escaped because parse splits lines before it looks at quotes. Other
// control bytes become two hex digits: a tab, 0x09, is written \x09.
void writeQuoted(std::ostream& out, std::string_view text) {
  constexpr char kHex[] = "0123456789abcdef";
  out << '"';
  for (const char c : text) {
    // Where char is signed, a UTF-8 byte such as 0xc3 would be negative, pass the < 0x20 test and
    // index kHex out of bounds. As unsigned, it is written unchanged.
    const auto byte = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\')
      out << '\\' << c;
    else if (c == '\n')
      out << "\\n";
    else if (byte < 0x20 || byte == 0x7f)
      out << "\\x" << kHex[byte >> 4] << kHex[byte & 15];
    else
      out << c;
  }
  out << '"';
}

// Gives -1 for anything but a hex digit, so callers test for >= 0 before using the result. Upper
// case is accepted though writeQuoted emits lower case.
int hexDigit(char c) {
  if (c >= '0' && c <= '9')
    return c - '0';
  if (c >= 'a' && c <= 'f')
    return c - 'a' + 10;
  if (c >= 'A' && c <= 'F')
    return c - 'A' + 10;
  return -1;
}

// The text between the quotes of a quoted value; the reason it is not one otherwise.
std::optional<std::string> readQuoted(std::string_view quoted, std::string_view& why) {
  // The caller has seen the opening quote. The size test keeps a lone '"' from counting as both
  // the opening and the closing one.
  if (quoted.size() < 2 || quoted.back() != '"') {
    why = "text value is not closed by '\"'";
    return std::nullopt;
  }
  const std::string_view inner = quoted.substr(1, quoted.size() - 2);
  std::string text;
  for (std::size_t i = 0; i < inner.size(); ++i) {
    const char c = inner[i];
    if (c == '"') {
      why = "text value has an unescaped '\"'";
      return std::nullopt;
    }
    if (c != '\\') {
      text += c;
      continue;
    }
    // The '\0' stands for "nothing follows" and matches no escape, so a value like "abc\", whose
    // last quote is itself escaped, ends as a bad escape.
    const char next = i + 1 < inner.size() ? inner[i + 1] : '\0';
    if (next == '"' || next == '\\') {
      text += next;
      i += 1;
    } else if (next == 'n') {
      text += '\n';
      i += 1;
    } else if (next == 'x' && i + 3 < inner.size() && hexDigit(inner[i + 2]) >= 0 &&
               hexDigit(inner[i + 3]) >= 0) {
      // For \x41 this is 4 * 16 + 1 = 65, 'A'. Skipping 3 here and 1 in the loop header passes all
      // four characters.
      text += static_cast<char>(hexDigit(inner[i + 2]) * 16 + hexDigit(inner[i + 3]));
      i += 3;
    } else {
      why = "text value has a bad escape";
      return std::nullopt;
    }
  }
  return text;
}

// The first character decides the type: 12 is an integer, "12" in quotes is text. On failure the
// result is empty and `why` holds the reason.
std::optional<std::variant<int, std::string>> readValue(std::string_view value,
                                                        std::string_view& why) {
  if (value.starts_with('"'))
    return readQuoted(value, why);
  int number = 0;
  // from_chars skips no spaces and takes no '+', so "key= 5" is refused. It also stops quietly at
  // the first non-digit, hence the check of parsed.ptr, which refuses "12abc".
  const auto parsed = std::from_chars(value.data(), value.data() + value.size(), number);
  if (parsed.ec == std::errc::result_out_of_range)
    why = "value out of range";
  else if (value.empty() || parsed.ec != std::errc() || parsed.ptr != value.data() + value.size())
    why = "value is not an integer";
  else
    return number;
  return std::nullopt;
}

} // namespace

std::filesystem::path SettingsStore::fileIn(const std::filesystem::path& dataFolder) {
  return dataFolder / "settings.txt";
}

// file_ stays empty, which is what makes save return before touching anything.
SettingsStore::SettingsStore() : ops_(&FileOps::discarding()) {}

// Only the address of `ops` is kept, so it must outlive the store.
SettingsStore::SettingsStore(std::filesystem::path file, FileOps& ops)
    : file_(std::move(file)), ops_(&ops) {
  load();
}

bool SettingsStore::has(std::string_view key) const {
  return values_.find(key) != values_.end();
}

// get_if yields null when the variant holds the other type, so a text value and an unset key both
// lead to the fallback.
int SettingsStore::get(std::string_view key, int fallback) const {
  const auto it = values_.find(key);
  const int* value = it == values_.end() ? nullptr : std::get_if<int>(&it->second);
  return value ? *value : fallback;
}

std::optional<std::string> SettingsStore::text(std::string_view key) const {
  const auto it = values_.find(key);
  const std::string* value = it == values_.end() ? nullptr : std::get_if<std::string>(&it->second);
  return value ? std::optional(*value) : std::nullopt;
}

void SettingsStore::set(std::string_view key, int value) {
  put(key, value);
}

void SettingsStore::setText(std::string_view key, std::string_view value) {
  put(key, std::string(value));
}

// The key is checked before anything changes, so a refused one leaves map and file alone.
// Comparing variants compares the type too: replacing integer 1 with text "1" counts as a change,
// while an equal value costs no write.
void SettingsStore::put(std::string_view key, Value value) {
  if (!validKey(key))
    throw std::invalid_argument("settings key '" + std::string(key) + "' is not allowed");
  const auto it = values_.find(key);
  if (it != values_.end() && it->second == value)
    return;
  values_.insert_or_assign(std::string(key), std::move(value));
  save();
}

void SettingsStore::remove(std::string_view key) {
  const auto it = values_.find(key);
  if (it == values_.end())
    return;
  values_.erase(it);
  save();
}

void SettingsStore::load() {
  std::error_code ec;
  const auto status = std::filesystem::status(file_, ec);
  if (ec && ec != std::errc::no_such_file_or_directory) {
    Log::error("settings store '" + file_.string() + "' is unreadable (" + ec.message() +
               "); starting with no settings");
    original_ = Original::Unreadable;
    return;
  }
  if (!std::filesystem::exists(status))
    return;
  // Something other than a file (a folder, a device) holds no settings to keep; the next
  // change's write refuses to replace it.
  if (!std::filesystem::is_regular_file(status)) {
    Log::error("settings store '" + file_.string() +
               "' is not a regular file; starting with no settings");
    return;
  }
  std::string why;
  std::string text;
  // The size is checked before the buffer is allocated, so an oversized file is never read into
  // memory.
  const std::uintmax_t size = std::filesystem::file_size(file_, ec);
  if (ec) {
    why = ec.message();
  } else if (size > kMaxFileSize) {
    why = "larger than " + std::to_string(kMaxFileSize) + " bytes";
  } else {
    // Binary mode keeps the byte count equal to file_size and the bytes exact for a later copy;
    // parse deals with CRLF.
    std::ifstream in(file_, std::ios::binary);
    text.resize(static_cast<std::size_t>(size));
    if (!in)
      why = "cannot open the file";
    else if (!in.read(text.data(), static_cast<std::streamsize>(text.size())))
      why = "read error";
  }
  if (!why.empty()) {
    original_ = Original::Unreadable;
    Log::error("settings store '" + file_.string() + "' is unreadable (" + why +
               "); starting with no settings");
    return;
  }
  parse(text);
}

// An empty text runs no iteration and leaves an empty store with nothing to set aside.
void SettingsStore::parse(std::string_view text) {
  const std::string name = "settings store '" + file_.string() + "'";
  int flawed = 0;
  int number = 0;
  for (std::size_t at = 0; at < text.size();) {
    ++number;
    const std::size_t end = text.find('\n', at);
    std::string_view line = text.substr(at, end == std::string_view::npos ? end : end - at);
    // Without a final line break, `at` jumps to the end and the loop stops after this line. For
    // "a\nb" it goes 0, 2, 3.
    at = end == std::string_view::npos ? text.size() : end + 1;
    if (line.ends_with('\r'))
      line.remove_suffix(1);
    if (number == 1) {
      if (line == kHeader)
        continue;
      // Another format, or no settings file at all: its lines cannot be read as ours.
      Log::error(name + " is not a settings file (line 1 is not \"" + std::string(kHeader) +
                 "\"); starting with no settings");
      original_ = Original::Flawed;
      // The view's text belongs to load and is gone when it returns, so the bytes are copied.
      originalBytes_ = text;
      return;
    }
    if (line.empty())
      continue;
    // The first '=' splits the line, so a text value may contain more of them: dir="a=b" has the
    // key dir.
    const auto eq = line.find('=');
    const std::string_view key = line.substr(0, eq);
    std::string_view why = "expected key=integer or key=\"text\"";
    std::optional<std::variant<int, std::string>> value;
    if (eq != std::string_view::npos && validKey(key))
      value = readValue(line.substr(eq + 1), why);
    if (value) {
      // When a key is repeated, the last good line wins.
      values_.insert_or_assign(std::string(key), std::move(*value));
      continue;
    }
    // A file of nothing but garbage lines gets a bounded report.
    if (++flawed <= kMaxReportedLines)
      Log::error(name + " line " + std::to_string(number) + ": " + std::string(why) +
                 "; line skipped");
  }
  if (flawed > kMaxReportedLines)
    Log::error(name + ": " + std::to_string(flawed - kMaxReportedLines) +
               " more flawed lines skipped");
  if (flawed > 0) {
    original_ = Original::Flawed;
    originalBytes_ = text;
  }
}

std::filesystem::path SettingsStore::badFile() const {
  std::filesystem::path bad = file_;
  bad += ".bad";
  return bad;
}

// Flawed bytes are copied from memory, leaving the file in place until save replaces it; an
// unreadable file has no bytes here, so it is moved.
void SettingsStore::keepOriginal() {
  if (original_ == Original::Fine)
    return;
  if (original_ == Original::Flawed)
    writeFileAtomically(badFile(), originalBytes_, *ops_);
  else
    ops_->rename(file_, badFile());
  Log::info("settings store '" + file_.string() + "': its original is kept as '" +
            badFile().string() + "'");
  // Reached only when the step above did not throw; after a failure the state stands and the next
  // save tries again.
  original_ = Original::Fine;
  originalBytes_.clear();
  originalBytes_.shrink_to_fit();
}

void SettingsStore::save() {
  if (file_.empty())
    return;
  std::ostringstream out;
  out << kHeader << '\n';
  // The map is ordered by key, so equal contents give the same bytes whatever order they were set
  // in.
  for (const auto& [key, value] : values_) {
    out << key << '=';
    if (const int* number = std::get_if<int>(&value))
      out << *number;
    else
      writeQuoted(out, std::get<std::string>(value));
    out << '\n';
  }
  try {
    // A bare file name has an empty parent path and needs no folder made.
    if (!file_.parent_path().empty())
      std::filesystem::create_directories(file_.parent_path());
    // The flawed original goes aside first: a failure there leaves it where it is.
    keepOriginal();
    writeFileAtomically(file_, out.str(), *ops_);
  } catch (const std::exception& e) {
    // The error ends here, so callers of set and remove do not see it. The next change writes the
    // whole map again, including what this save could not.
    Log::error("settings store '" + file_.string() + "' not saved: " + e.what());
  }
}

} // namespace kalimba
