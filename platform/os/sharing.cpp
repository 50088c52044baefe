#include "platform/os/sharing.h"

#include <iostream>
#include <stdexcept>
#include <system_error>
#include <utility>

#include "platform/async/job_system.h"
#include "platform/async/main_thread_queue.h"
#include "platform/core/log.h"
#include "platform/data/app_folders.h"
#include "platform/os/gallery.h"
#include "platform/scene/world.h"

namespace kalimba {

// Named, not anonymous: the coroutine frames below hold one, and a frame type must not depend on
// a file-local type once this file is compiled inside another (batched builds).
namespace sharing_detail {

// Resumes the awaiting task in the next main-thread drain, so a commit never completes inside
// the call that made it.
struct NextDrain {
  MainThreadQueue* queue;
  bool await_ready() const noexcept { return false; }
  void await_suspend(std::coroutine_handle<> h) const { queue->post(h); }
  void await_resume() const noexcept {}
};

} // namespace sharing_detail

using sharing_detail::NextDrain;

SharingService& Sharing::Of(World& world) {
  Sharing& sharing = world.state<Sharing>();
  if (!sharing.service_)
    sharing.service_ = std::make_unique<HostSharing>(world);
  return *sharing.service_;
}

void Sharing::install(World& world, std::unique_ptr<SharingService> service) {
  world.state<Sharing>().service_ = std::move(service);
}

std::unique_ptr<SharingService> Sharing::exchange(World& world,
                                                  std::unique_ptr<SharingService> service) {
  return std::exchange(world.state<Sharing>().service_, std::move(service));
}

HostSharing::HostSharing(World& world, std::optional<std::filesystem::path> gallery,
                         std::ostream* out)
    : world_(&world), gallery_(std::move(gallery)), out_(out ? out : &std::cout) {}

std::filesystem::path HostSharing::galleryFolder() const {
  return gallery_ ? *gallery_ : AppFolders::current().data() / "gallery";
}

Task<bool> HostSharing::share(ShareRequest request) {
  co_await NextDrain{&world_->mainThread()};
  *out_ << request.media;
  if (!request.note.empty())
    *out_ << " (" << request.note << ")";
  *out_ << std::endl;
  co_return true;
}

Task<bool> HostSharing::saveToGallery(GallerySaveRequest request) {
  std::filesystem::path folder = galleryFolder();
  if (request.album)
    folder /= *request.album;
  auto copy = world_->jobs().schedule([folder, media = request.media]() -> std::string {
    try {
      return Gallery::copyInto(media, folder).string();
    } catch (const std::filesystem::filesystem_error& e) {
      Log::error("Could not save " + media + " to the gallery folder " + folder.string() + ": " +
                 e.code().message());
      return {};
    }
  });
  std::string copied = co_await copy;
  const bool saved = !copied.empty();
  if (saved && request.savedAs)
    *request.savedAs = std::move(copied);
  // An inline job completes at once; the outcome still arrives in a later drain.
  co_await NextDrain{&world_->mainThread()};
  co_return saved;
}

Task<bool> TestSharing::share(ShareRequest request) {
  requests_.push_back(
      {Kind::Share, std::move(request.media), std::nullopt, std::move(request.note)});
  return complete();
}

Task<bool> TestSharing::saveToGallery(GallerySaveRequest request) {
  requests_.push_back({Kind::Gallery, std::move(request.media), std::move(request.album)});
  return complete();
}

Task<bool> TestSharing::complete() {
  Outcome outcome = outcome_;
  co_await NextDrain{&world_->mainThread()};
  ++completed_;
  if (outcome == Outcome::Fail)
    throw std::runtime_error("sharing failed");
  co_return outcome == Outcome::Succeed;
}

} // namespace kalimba
