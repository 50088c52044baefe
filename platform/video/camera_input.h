#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/render/camera_feed.h"
#include "platform/scene/handle.h"
#include "platform/scene/world.h"

namespace kalimba {

class Camera;
class Mp4Encoder;
class RealtimeClock;

// Feeds a camera's pictures to an encoder: in the Render phase of each frame at which the
// recording clock has reached the encoder's next frame slot (every 1/frameRate s), it renders
// the first camera of its list alone at the encoder's size (CameraFeed) and hands the picture
// rendered the time before to the encoder, in the slot of the clock time at which it was
// rendered. The encoder copies the picture out of the feed's memory on its own thread while the
// frames go on; the feed waits for that before it takes the memory back. Without the world's feed
// source (no renderer) it hands over nothing. Disposing (destroying) it hands over the last
// picture and stops. Main thread.
class CameraInput {
public:
  CameraInput(World& world, std::shared_ptr<Mp4Encoder> encoder,
              std::shared_ptr<const RealtimeClock> clock, std::vector<Handle<Camera>> cameras);
  ~CameraInput();
  CameraInput(const CameraInput&) = delete;
  CameraInput& operator=(const CameraInput&) = delete;

private:
  void onRender();
  void hand(const CameraFeed::Picture& picture);

  World& world_;
  std::shared_ptr<Mp4Encoder> encoder_;
  std::shared_ptr<const RealtimeClock> clock_;
  std::vector<Handle<Camera>> cameras_;
  std::unique_ptr<CameraFeed> feed_;
  World::HookId hook_ = 0;
  std::uint64_t lent_ = 0; // the encoder's ticket for the last picture handed over
  std::int64_t nextSlot_ = 0;
};

} // namespace kalimba
