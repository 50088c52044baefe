#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace kalimba {

// The takes the user has recorded: the WAV and MP4 files of the recorders' folder and the MP4s
// of the gallery's album, newest first, with the files the recorders are still writing among
// them. Renaming and deleting refuse a take still being written, and a name that could reach
// another folder. Any thread; the files are the user's, so nothing here overwrites one.
class RecordingList {
public:
  struct Take {
    std::string path;
    std::string name; // the file name without its extension
    // "yyyy-MM-dd HH:mm:ss": from a recorder's name ("recording_2026_01_01_00_00_01_000"), else
    // the file's last change in local time.
    std::string date;
    double seconds = 0; // -1 when its length cannot be read
    bool video = false;
    bool writing = false; // a recorder is still writing or moving it
  };

  // Lengths come from `lengthOf` (seconds; it may throw); files `writing` are takes whether or
  // not they are on disk yet. Hidden files and other kinds are left out.
  static std::vector<Take>
  Scan(const std::vector<std::filesystem::path>& folders, const std::vector<std::string>& writing,
       const std::function<double(const std::filesystem::path&)>& lengthOf);

  // The refusal of `name` as a take's new name, in words; empty when it is fine: not empty, no
  // folder separator, no leading dot, at most 100 bytes.
  static std::string NameProblem(const std::string& name);
  // Renames the take within its folder, keeping its extension. Returns the new path; throws
  // std::runtime_error with one line naming the take when it is being written, the name is
  // refused, another file has the name, or the file system refuses.
  static std::string Rename(const Take& take, const std::string& name);
  // Deletes the take's file. Throws std::runtime_error with one line naming the take when it is
  // being written or cannot be deleted.
  static void Delete(const Take& take);
};

} // namespace kalimba
