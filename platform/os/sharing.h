#pragma once

#include <filesystem>
#include <iosfwd>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/async/task.h"

namespace kalimba {

class World;

// A request to the system share sheet with one media file.
struct ShareRequest {
  std::string media;
  // Shown with the file when not empty: what the user must know about it (a damaged recording).
  std::string note = {};
};

// A request to save one media file into the device gallery, in an album or the default one.
struct GallerySaveRequest {
  std::optional<std::string> album;
  std::string media;
  // Where the copy went, written on the main thread when the save succeeds (if set).
  std::shared_ptr<std::string> savedAs = {};
};

// The share sheet and the save-to-gallery service. Called on the main thread; a commit returns
// at once and the task finishes in a later main-thread drain with the success flag. A failure
// raised by the service fails the task.
class SharingService {
public:
  virtual ~SharingService() = default;
  virtual Task<bool> share(ShareRequest request) = 0;
  virtual Task<bool> saveToGallery(GallerySaveRequest request) = 0;
};

// The world's sharing service: the host's (HostSharing) unless another was installed.
class Sharing {
public:
  static SharingService& Of(World& world);
  static void install(World& world, std::unique_ptr<SharingService> service);
  // Installs `service` and hands back the one it replaces (null if none was made yet), so a
  // host can put a service in front of another for a while and restore it.
  static std::unique_ptr<SharingService> exchange(World& world,
                                                  std::unique_ptr<SharingService> service);

private:
  std::unique_ptr<SharingService> service_;
};

// Headless sharing: the share sheet prints the file's path as a line on `out`, followed by the
// request's note in brackets when it has one; saving copies the file into the gallery folder (an
// album is a subfolder of it) on a worker job, never over a file already there (Gallery). The
// gallery folder defaults to "gallery" in the app's writable data folder. A file that cannot be
// copied writes one error line and completes with false.
class HostSharing final : public SharingService {
public:
  explicit HostSharing(World& world, std::optional<std::filesystem::path> gallery = std::nullopt,
                       std::ostream* out = nullptr);

  Task<bool> share(ShareRequest request) override;
  Task<bool> saveToGallery(GallerySaveRequest request) override;

  std::filesystem::path galleryFolder() const;

private:
  World* world_;
  std::optional<std::filesystem::path> gallery_;
  std::ostream* out_;
};

// A stand-in for tests: records every request and completes it in the next main-thread drain
// with the outcome set, or fails it.
class TestSharing final : public SharingService {
public:
  enum class Kind { Share, Gallery };
  enum class Outcome { Succeed, Refuse, Fail };
  struct Request {
    Kind kind;
    std::string media;
    std::optional<std::string> album;
    std::string note = {};
  };

  explicit TestSharing(World& world) : world_(&world) {}

  Task<bool> share(ShareRequest request) override;
  Task<bool> saveToGallery(GallerySaveRequest request) override;

  void setOutcome(Outcome outcome) { outcome_ = outcome; }
  const std::vector<Request>& requests() const { return requests_; }
  // Requests whose task has finished.
  int completed() const { return completed_; }

private:
  Task<bool> complete();

  World* world_;
  Outcome outcome_ = Outcome::Succeed;
  std::vector<Request> requests_;
  int completed_ = 0;
};

} // namespace kalimba
