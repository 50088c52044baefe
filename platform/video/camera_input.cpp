#include "platform/video/camera_input.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "platform/render/camera.h"
#include "platform/video/mp4_encoder.h"
#include "platform/video/realtime_clock.h"

namespace kalimba {

namespace {

// Clock times that land within this of a slot's start count as in it: a fixed step summed up
// frame by frame may fall a rounding error short.
constexpr double kSlotTolerance = 1e-6;

std::int64_t slotAt(double seconds, int frameRate) {
  return static_cast<std::int64_t>(std::floor(seconds * frameRate + kSlotTolerance));
}

} // namespace

CameraInput::CameraInput(World& world, std::shared_ptr<Mp4Encoder> encoder,
                         std::shared_ptr<const RealtimeClock> clock,
                         std::vector<Handle<Camera>> cameras)
    : world_(world), encoder_(std::move(encoder)), clock_(std::move(clock)),
      cameras_(std::move(cameras)) {
  if (CameraFeedSource* source = world_.state<CameraFeeds>().source) {
    feed_ = source->openFeed(encoder_->settings().width, encoder_->settings().height);
    feed_->onTakeBack([this] { encoder_->waitForPixels(lent_); });
  }
  hook_ = world_.addPhaseHook(FramePhase::Render, [this] { onRender(); });
}

CameraInput::~CameraInput() {
  world_.removePhaseHook(hook_);
  if (!feed_)
    return;
  hand(feed_->last());
  feed_.reset(); // while the encoder it waits for is still here
}

void CameraInput::onRender() {
  Camera* camera = cameras_.empty() ? nullptr : cameras_.front().get();
  if (!feed_ || !camera)
    return;
  const double now = clock_->now();
  const int rate = encoder_->settings().frameRate;
  if (slotAt(now, rate) < nextSlot_)
    return;
  nextSlot_ = slotAt(now, rate) + 1;
  hand(feed_->render(*camera, now));
}

void CameraInput::hand(const CameraFeed::Picture& picture) {
  if (!picture.rgba)
    return;
  lent_ = std::max(lent_, encoder_->lendFrame(slotAt(picture.stamp, encoder_->settings().frameRate),
                                              picture.rgba, picture.stride));
}

} // namespace kalimba
