/*
 * Records analytics events as lines of JSON appended to a file. The overloads taking one parameter
 * wrap it and pass it to the span version, which builds the line in memory, then opens, checks and
 * appends to the file, and closes it again. Failures on the way travel as exceptions and end in
 * the log at logEvent. The service is kept in the world's state and created on first use unless
 * one was installed before.
 */
#include "platform/analytics/analytics.h"

#include <cerrno>
#include <cmath>
#include <system_error>
#include <utility>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/core/log.h"
#include "platform/data/app_folders.h"
#include "platform/data/data_context.h"
#include "platform/data/data_document.h"
#include "platform/scene/world.h"

namespace kalimba {

namespace {

[[noreturn]] void failWith(int error, const std::string& what) {
  throw std::system_error(error, std::generic_category(), what);
}

// Owns an open descriptor and closes it on leaving scope, so the throwing checks in appendLine
// cannot leak it; a negative value from a failed open is left alone.
class Descriptor {
public:
  explicit Descriptor(int fd) : fd_(fd) {}
  ~Descriptor() {
    if (fd_ >= 0)
      ::close(fd_);
  }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  int get() const { return fd_; }

private:
  int fd_;
};

// Whether the file's last byte ends a line (an empty file does too).
bool endsLine(int fd, off_t size) {
  if (size == 0)
    return true;
  char last = 0;
  // pread leaves the file offset alone. Reading nothing, as when the file shrank since its size
  // was taken, counts as an unfinished line, which costs at most an empty line.
  const ssize_t n = ::pread(fd, &last, 1, size - 1);
  if (n < 0)
    failWith(errno, "cannot read");
  return n == 1 && last == '\n';
}

void appendLine(const std::filesystem::path& path, std::string text) {
  std::error_code folderError;
  // A bare file name has no parent and needs no folder.
  if (path.has_parent_path())
    std::filesystem::create_directories(path.parent_path(), folderError);
  if (folderError)
    failWith(folderError.value(), "cannot make the folder");
  // Without blocking: a FIFO in the file's place is refused below, not waited on for a reader.
  const Descriptor fd(
      ::open(path.c_str(), O_RDWR | O_CREAT | O_APPEND | O_NONBLOCK | O_CLOEXEC, 0600));
  if (fd.get() < 0)
    failWith(errno, "cannot open");
  struct stat info {};
  if (::fstat(fd.get(), &info) != 0)
    failWith(errno, "cannot open");
  if (!S_ISREG(info.st_mode))
    failWith(S_ISDIR(info.st_mode) ? EISDIR : EINVAL, "cannot open");
  // A line cut short by a crash gets its end, so it does not swallow this one.
  if (!endsLine(fd.get(), info.st_size))
    text.insert(text.begin(), '\n');
  text.push_back('\n');
  // One write per line: appends from several writers do not interleave within a line.
  std::size_t done = 0;
  // A write may take only part of the text; done marks where the next one continues, and an
  // interrupted call is repeated from the same place.
  while (done < text.size()) {
    const ssize_t n = ::write(fd.get(), text.data() + done, text.size() - done);
    if (n < 0) {
      if (errno == EINTR)
        continue;
      failWith(errno, "cannot write");
    }
    done += static_cast<std::size_t>(n);
  }
}

// Visitor for a parameter's variant: the alternative held picks the overload, and so the type name
// written beside the value.
struct TypeAndValue {
  void operator()(const std::string& value) const {
    out.member("type").setString("string");
    out.member("value").setString(value);
  }
  void operator()(std::int32_t value) const {
    out.member("type").setString("int");
    out.member("value").setInteger(value);
  }
  void operator()(double value) const {
    out.member("type").setString("double");
    // JSON has no infinity or NaN.
    if (std::isfinite(value))
      out.member("value").setNumber(value);
    else
      out.member("value").setNull();
  }
  DataOut& out;
};

} // namespace

void AnalyticsService::logEvent(std::string_view name, std::string_view parameter,
                                std::string_view value) {
  const AnalyticsParameter p{std::string(parameter), std::string(value)};
  // The span points at the local p, so it is valid only during this call; a service that defers
  // sending must copy the parameter.
  logEvent(name, std::span(&p, 1));
}

void AnalyticsService::logEvent(std::string_view name, std::string_view parameter,
                                std::int32_t value) {
  const AnalyticsParameter p{std::string(parameter), value};
  logEvent(name, std::span(&p, 1));
}

void AnalyticsService::logEvent(std::string_view name, std::string_view parameter, double value) {
  const AnalyticsParameter p{std::string(parameter), value};
  logEvent(name, std::span(&p, 1));
}

AnalyticsService& Analytics::Of(World& world) {
  Analytics& analytics = world.state<Analytics>();
  // The default is made only when nothing is installed yet. A later install destroys it, so a
  // returned reference must not be kept across one.
  if (!analytics.service_)
    analytics.service_ = std::make_unique<JsonLinesAnalytics>();
  return *analytics.service_;
}

void Analytics::install(World& world, std::unique_ptr<AnalyticsService> service) {
  world.state<Analytics>().service_ = std::move(service);
}

JsonLinesAnalytics::JsonLinesAnalytics(std::optional<std::filesystem::path> file)
    : file_(std::move(file)) {}

std::filesystem::path JsonLinesAnalytics::file() const {
  return file_ ? *file_ : AppFolders::current().data() / kFileName;
}

std::string JsonLinesAnalytics::line(std::string_view name,
                                     std::span<const AnalyticsParameter> parameters) {
  DataDocument doc;
  WriteContext context(std::string{kFileName});
  DataOut root = doc.root(context);
  root.member("event").setString(name);
  DataOut list = root.member("parameters");
  // Makes the list exist even when the loop appends nothing.
  list.setEmptyArray();
  for (const AnalyticsParameter& p : parameters) {
    DataOut entry = list.append();
    entry.member("name").setString(p.name);
    std::visit(TypeAndValue{entry}, p.value);
  }
  return doc.dumpLine();
}

void JsonLinesAnalytics::logEvent(std::string_view name,
                                  std::span<const AnalyticsParameter> parameters) noexcept {
  // Starts as the bare name, so the log has something to show if finding the path itself throws.
  std::string where = std::string(kFileName);
  try {
    const std::filesystem::path path = file();
    where = path.string();
    appendLine(path, line(name, parameters));
  } catch (const std::exception& e) {
    Log::error("Analytics: event '" + std::string(name) + "' not written to " + where + ": " +
               e.what());
  } catch (...) {
    Log::error("Analytics: event '" + std::string(name) + "' not written to " + where);
  }
}

} // namespace kalimba
