/*
 * Lists, renames and deletes the recorded takes, working on the file system afresh at each call
 * and keeping no state between calls. Scan gathers paths into a set, turns each into a Take with
 * its date, kind and length, and sorts the result. Rename and Delete act on such a Take and trust
 * its writing flag as it stood at the scan. Failures they detect go through refuse, which puts the
 * take's path before the reason.
 */
#include "recording/recording_list.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <optional>
#include <set>
#include <stdexcept>
#include <system_error>

#include "platform/data/file_ops.h"

namespace kalimba {

namespace recording_list_detail {

constexpr std::size_t kMaxName = 100;

bool isTake(const std::filesystem::path& path) {
  const std::string ext = path.extension().string();
  // The match is exact, so "a.WAV" is left out.
  return (ext == ".wav" || ext == ".mp4") && !path.filename().string().starts_with(".");
}

// The recorders' names carry the local time they began; sortable as they are.
std::string dateOf(const std::filesystem::path& path) {
  const std::string stem = path.stem().string();
  int v[7] = {};
  char tail = 0;
  // Seven fields are enough, so a numbered name such as "recording_2026_01_01_00_00_01_000_2"
  // still gives "2026-01-01 00:00:01". The milliseconds are read but dropped from the text.
  if (std::sscanf(stem.c_str(), "recording_%4d_%2d_%2d_%2d_%2d_%2d_%3d%c", &v[0], &v[1], &v[2],
                  &v[3], &v[4], &v[5], &v[6], &tail) >= 7) {
    char text[32];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", v[0], v[1], v[2], v[3], v[4],
                  v[5]);
    return text;
  }
  const std::optional<std::time_t> written = fileWrittenAt(path);
  // An empty date compares less than any other, which puts the take after the dated ones.
  if (!written)
    return "";
  const std::time_t t = *written;
  std::tm local{};
  localtime_r(&t, &local);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &local);
  return text;
}

[[noreturn]] void refuse(const RecordingList::Take& take, const std::string& why) {
  throw std::runtime_error(take.path + ": " + why);
}

} // namespace recording_list_detail

using namespace recording_list_detail;

std::vector<RecordingList::Take>
RecordingList::Scan(const std::vector<std::filesystem::path>& folders,
                    const std::vector<std::string>& writing,
                    const std::function<double(const std::filesystem::path&)>& lengthOf) {
  // The set drops a path met twice, as when a file in a folder is also in `writing`.
  std::set<std::string> paths;
  for (const auto& folder : folders) {
    std::error_code ec;
    // With `ec`, a folder that cannot be opened yields an empty range instead of throwing, and the
    // other folders are still listed.
    for (const auto& entry : std::filesystem::directory_iterator(folder, ec))
      if (entry.is_regular_file(ec) && isTake(entry.path()))
        paths.insert(entry.path().string());
  }
  const std::set<std::string> busy(writing.begin(), writing.end());
  for (const std::string& path : busy)
    if (isTake(path))
      paths.insert(path);
  std::vector<Take> takes;
  for (const std::string& path : paths) {
    Take take;
    take.path = path;
    take.name = std::filesystem::path(path).stem().string();
    take.date = dateOf(path);
    take.video = std::filesystem::path(path).extension() == ".mp4";
    take.writing = busy.count(path) > 0;
    take.seconds = -1;
    // A file being written has no length yet, and may not be readable.
    if (!take.writing) {
      // One unreadable file costs only its own length; the rest of the list survives.
      try {
        take.seconds = lengthOf(path);
      } catch (const std::exception&) {
        take.seconds = -1;
      }
    }
    takes.push_back(std::move(take));
  }
  // Newest first; a take being written is the newest of all. Within one second, by name, the
  // later name first as the recorders number them.
  std::stable_sort(takes.begin(), takes.end(), [](const Take& a, const Take& b) {
    if (a.writing != b.writing)
      return a.writing;
    // Comparing text is comparing time here, since the fields are zero-padded and run from year to
    // second.
    if (a.date != b.date)
      return a.date > b.date;
    return a.name > b.name;
  });
  return takes;
}

std::string RecordingList::NameProblem(const std::string& name) {
  if (name.empty() || name.find_first_not_of(' ') == std::string::npos)
    return "a name is needed";
  if (name.find('/') != std::string::npos || name.find('\\') != std::string::npos)
    return "a name cannot hold / or \\";
  // A leading dot would make isTake skip the file, and the take would vanish from the list.
  if (name.front() == '.')
    return "a name cannot start with a dot";
  if (name.find('\0') != std::string::npos)
    return "a name cannot hold a NUL character";
  if (name.size() > kMaxName)
    return "a name can be at most " + std::to_string(kMaxName) + " bytes";
  return "";
}

std::string RecordingList::Rename(const Take& take, const std::string& name) {
  if (take.writing)
    refuse(take, "it is still being written");
  if (const std::string problem = NameProblem(name); !problem.empty())
    refuse(take, problem);
  const std::filesystem::path from = take.path;
  std::filesystem::path to = from;
  // The extension is appended, not substituted: "a.b" for a WAV take becomes "a.b.wav".
  to.replace_filename(name + from.extension().string());
  // An unchanged name succeeds here, before a move of the file onto itself is tried.
  if (to == from)
    return take.path;
  // Never onto another file, even one that appears meanwhile.
  bool moved = false;
  try {
    moved = FileOps::system().renameNoReplace(from, to);
  } catch (const std::system_error& e) {
    refuse(take, std::string("cannot rename it (") + e.what() + ")");
  }
  if (!moved)
    refuse(take, "a file named " + to.filename().string() + " is already there");
  return to.string();
}

void RecordingList::Delete(const Take& take) {
  if (take.writing)
    refuse(take, "it is still being written");
  std::error_code ec;
  // remove returns false without setting `ec` when the file does not exist, hence the separate "it
  // is gone" text.
  if (!std::filesystem::remove(take.path, ec) || ec)
    refuse(take, "cannot delete it (" + (ec ? ec.message() : std::string("it is gone")) + ")");
}

} // namespace kalimba
