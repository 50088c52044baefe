#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <utility>

namespace kalimba {

class Camera;

// Pictures of one camera alone, for a recording: the camera's own scene without the UI and the
// lines its after-render hooks draw, rendered off-screen at a size of the feed's own and read
// back a frame late, so the frame never waits for the graphics driver to finish drawing. Main
// thread, inside the world's frame, with the renderer's context current.
class CameraFeed {
public:
  // RGBA rows top-down, `stride` bytes apart (negative when the rows lie bottom-up in memory).
  struct Picture {
    const std::uint8_t* rgba = nullptr; // null: no picture
    int width = 0, height = 0;
    std::ptrdiff_t stride = 0;
    double stamp = 0; // the time given when it was rendered
  };
  virtual ~CameraFeed() = default;

  // Renders `camera` now, tagged `stamp`, and returns the picture rendered by the call before
  // (none on the first call). Its pixels stay valid until the next call on the feed.
  virtual Picture render(Camera& camera, double stamp) = 0;
  // The picture of the last render(), waiting for it if need be; none when there is none left.
  // Its pixels stay valid until the next call on the feed.
  virtual Picture last() = 0;

  // Called before the feed takes back the memory of a picture it handed out (at its next call,
  // and when it or its renderer goes), so that a reader on another thread finishes with it first.
  void onTakeBack(std::function<void()> wait) { takeBack_ = std::move(wait); }

protected:
  void takingBack() const {
    if (takeBack_)
      takeBack_();
  }

private:
  std::function<void()> takeBack_;
};

// Makes camera feeds; the world's renderer is one (world.state<CameraFeeds>().source, set by it
// while it lives). Main thread.
class CameraFeedSource {
public:
  virtual ~CameraFeedSource() = default;
  // Throws std::runtime_error (RenderError) when the driver refuses the size.
  virtual std::unique_ptr<CameraFeed> openFeed(int width, int height) = 0;
};

struct CameraFeeds {
  CameraFeedSource* source = nullptr; // none without a renderer (headless runs without pictures)
};

} // namespace kalimba
