/*
 * Works out the four folders from flags, environment variables and defaults, then hands them out
 * through checked accessors. resolve() settles the content folder first, because the installed
 * default is derived from it. A folder with no usable source is left empty rather than refused,
 * and the error is raised when its accessor is called, so a program that never asks for it is not
 * stopped. One process-wide instance sits behind current() and setCurrent(); setCurrentFromFlags()
 * chains takeFlags(), resolve() and setCurrent().
 */
#include "platform/data/app_folders.h"

#include <cstdlib>
#include <memory>
#include <stdexcept>
#include <system_error>

namespace kalimba {

namespace fs = std::filesystem;

namespace {

// A variable set to nothing counts as unset, so the search falls through to the next source.
std::optional<std::string> nonEmpty(const AppFolders::Environment& env, std::string_view name) {
  auto value = env(name);
  if (value && value->empty())
    return std::nullopt;
  return value;
}

// An override given by the user is taken relative to where they stood.
fs::path fromUser(const std::string& text) {
  // The path is anchored once, here, so a later change of the current folder does not move it;
  // from /home/u, "../data" becomes /home/data. Normalising is textual: symbolic links are not
  // followed.
  return fs::absolute(text).lexically_normal();
}

std::optional<fs::path> overridden(const std::string& flag, const AppFolders::Environment& env,
                                   std::string_view variable) {
  if (!flag.empty())
    return fromUser(flag);
  if (auto value = nonEmpty(env, variable))
    return fromUser(*value);
  return std::nullopt;
}

// $XDG_<kind>_HOME/kalimba when it is an absolute path, else ~/<fallback>/kalimba.
fs::path userFolder(const AppFolders::Environment& env, std::string_view xdgVariable,
                    std::string_view homeRelative) {
  // A relative XDG value is passed over, not refused. With neither variable usable the result is
  // an empty path, which required() reports later.
  if (auto xdg = nonEmpty(env, xdgVariable); xdg && fs::path(*xdg).is_absolute())
    return (fs::path(*xdg) / "kalimba").lexically_normal();
  if (auto home = nonEmpty(env, "HOME"); home && fs::path(*home).is_absolute())
    return (fs::path(*home) / homeRelative / "kalimba").lexically_normal();
  return {};
}

const fs::path& required(const fs::path& folder, const char* what, const std::string& hint) {
  if (folder.empty())
    throw std::runtime_error(std::string("no ") + what + " folder: " + hint);
  return folder;
}

std::unique_ptr<AppFolders>& currentFolders() {
  static std::unique_ptr<AppFolders> folders;
  return folders;
}

} // namespace

AppFolders::Environment AppFolders::processEnvironment() {
  return [](std::string_view name) -> std::optional<std::string> {
    // getenv needs a terminated string, which a string_view does not promise, hence the copy.
    const char* value = std::getenv(std::string(name).c_str());
    if (!value)
      return std::nullopt;
    return std::string(value);
  };
}

AppFolders AppFolders::resolve(const fs::path& executable, const AppFolderFlags& flags,
                               const Environment& environment) {
  AppFolders f;
  if (auto content = overridden(flags.content, environment, "KALIMBA_CONTENT")) {
    f.content_ = *content;
  } else {
    // The build tree is laid out like the install tree, so one place serves both.
    const fs::path bin = fs::absolute(executable).lexically_normal().parent_path();
    // /opt/k/bin/app gives /opt/k/share/kalimba/content.
    const fs::path candidate = (bin / ".." / "share" / "kalimba" / "content").lexically_normal();
    // With the error code, a path that cannot be examined counts as no folder instead of throwing.
    std::error_code ec;
    if (fs::is_directory(candidate, ec))
      f.content_ = candidate;
    else
      f.contentSearched_ = candidate.string();
  }
  f.data_ = overridden(flags.data, environment, "KALIMBA_DATA")
                .value_or(userFolder(environment, "XDG_DATA_HOME", ".local/share"));
  f.cache_ = overridden(flags.cache, environment, "KALIMBA_CACHE")
                 .value_or(userFolder(environment, "XDG_CACHE_HOME", ".cache"));
  // Needs content_ settled above: content in /opt/k/share/kalimba/content gives
  // /opt/k/share/kalimba, and no content gives no installed folder.
  f.installed_ = overridden(flags.installed, environment, "KALIMBA_INSTALLED")
                     .value_or(f.content_.empty() ? fs::path() : f.content_.parent_path());
  return f;
}

fs::path AppFolders::runningExecutable() {
  std::error_code ec;
  fs::path exe = fs::read_symlink("/proc/self/exe", ec);
  return ec ? fs::path() : exe;
}

// args is replaced only at the end, so when a flag throws the caller's list is intact. A flag
// given twice keeps its last value.
AppFolderFlags AppFolders::takeFlags(std::vector<std::string>& args) {
  AppFolderFlags flags;
  const std::pair<std::string_view, std::string*> known[] = {{"--content-dir", &flags.content},
                                                             {"--data-dir", &flags.data},
                                                             {"--cache-dir", &flags.cache},
                                                             {"--installed-dir", &flags.installed}};
  std::vector<std::string> rest;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    bool taken = false;
    for (const auto& [name, target] : known) {
      if (arg == name) {
        if (i + 1 >= args.size() || args[i + 1].empty())
          throw std::invalid_argument(std::string(name) + " needs a folder");
        *target = args[++i];
        taken = true;
      } else if (arg.size() > name.size() && arg.starts_with(name) && arg[name.size()] == '=') {
        *target = arg.substr(name.size() + 1);
        // For --data-dir=/x the "=" is at index 10, and the text from index 11 on is the value.
        if (target->empty())
          throw std::invalid_argument(std::string(name) + " needs a folder");
        taken = true;
      }
    }
    if (!taken)
      rest.push_back(arg);
  }
  args = std::move(rest);
  return flags;
}

const fs::path& AppFolders::content() const {
  return required(content_, "content",
                  "looked in " + contentSearched_ + "; set KALIMBA_CONTENT or --content-dir");
}

const fs::path& AppFolders::data() const {
  return required(data_, "writable data", "set KALIMBA_DATA, --data-dir or HOME");
}

const fs::path& AppFolders::cache() const {
  return required(cache_, "cache", "set KALIMBA_CACHE, --cache-dir or HOME");
}

const fs::path& AppFolders::installed() const {
  return required(installed_, "installed data",
                  "set KALIMBA_INSTALLED or --installed-dir, or make the content findable");
}

void AppFolders::createWritableFolders() const {
  fs::create_directories(data());
  fs::create_directories(cache());
}

const AppFolders& AppFolders::current() {
  auto& folders = currentFolders();
  if (!folders)
    folders = std::make_unique<AppFolders>(resolve(runningExecutable()));
  return *folders;
}

void AppFolders::setCurrent(AppFolders folders) {
  // This destroys the previous instance, so references obtained from current() before it no longer
  // hold.
  currentFolders() = std::make_unique<AppFolders>(std::move(folders));
}

void AppFolders::setCurrentFromFlags(std::vector<std::string>& args) {
  setCurrent(resolve(runningExecutable(), takeFlags(args)));
}

} // namespace kalimba
