#include "recording/abstract_recorder.h"

#include <utility>

#include "platform/os/permissions.h"
#include "platform/os/sharing.h"
#include "platform/scene/world.h"

namespace kalimba {

namespace {

// Free of the component: the file is handed over even if the recorder goes meanwhile.
Task<> HandOver(World& world, std::string path) {
  SharingService& sharing = Sharing::Of(world);
  // Requests and tasks are named rather than temporaries inside the co_await: g++ mishandles
  // temporaries that live across a suspension.
  Task<bool> outcome;
  if (Permissions::Of(world).isGranted(kWriteExternalStorage)) {
    GallerySaveRequest request;
    request.media = std::move(path);
    outcome = sharing.saveToGallery(std::move(request));
  } else {
    ShareRequest request;
    request.media = std::move(path);
    outcome = sharing.share(std::move(request));
  }
  (void)co_await outcome;
}

} // namespace

void AbstractRecorder::isRecording(bool value) {
  if (value)
    (void)BeginRecording();
  else
    EndRecording();
}

void AbstractRecorder::onDisabled() {
  EndRecording();
}

Task<> AbstractRecorder::OnReplayAsync(std::string path) {
  return HandOver(world(), std::move(path));
}

void AbstractRecorder::RequestStoragePermission() {
  Permissions& permissions = Permissions::Of(world());
  if (!permissions.isGranted(kWriteExternalStorage))
    permissions.request(kWriteExternalStorage);
}

} // namespace kalimba
