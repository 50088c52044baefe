#pragma once

namespace kalimba {

// How fast the host presents frames, set by the scene and read by the host's frame loop when it
// waits for the next frame. World state: world.state<FramePacing>(). Main thread only.
struct FramePacing {
  // Frames per second; -1 (or any value below 1) leaves the rate to the display. Never
  // unthrottled: a host without vertical sync still waits for the display's rate.
  int targetFrameRate = -1;
  // 0: no vertical sync; n: one frame per n display refreshes.
  int vSyncCount = 1;
};

} // namespace kalimba
