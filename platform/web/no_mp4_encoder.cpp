// The browser has no H.264 encoder of ours (FFmpeg has no build there): the page records sound,
// not video. Opening an encoder says so, and the video recorder shows that as its failure.
#include <stdexcept>
#include <utility>

#include "platform/video/mp4_encoder.h"

namespace kalimba {

struct Mp4Encoder::Codec {};

Mp4Encoder::Mp4Encoder(Mp4Settings settings) : settings_(std::move(settings)) {
  throw std::runtime_error(settings_.path + ": video recording is not available in the browser");
}

Mp4Encoder::~Mp4Encoder() = default;

Mp4Encoder::Ticket Mp4Encoder::lendFrame(std::int64_t, const std::uint8_t*, std::ptrdiff_t) {
  return 0;
}
void Mp4Encoder::waitForPixels(Ticket) {}
void Mp4Encoder::addFrame(std::int64_t, const std::uint8_t*, std::ptrdiff_t) {}
void Mp4Encoder::addAudio(std::span<const std::int16_t>) {}
std::string Mp4Encoder::finishBlocking() {
  throw std::runtime_error(settings_.path + ": video recording is not available in the browser");
}

Job<std::string> Mp4Encoder::finish(JobSystem& jobs, std::shared_ptr<Mp4Encoder> encoder) {
  return jobs.schedule([encoder = std::move(encoder)] { return encoder->finishBlocking(); });
}

} // namespace kalimba
