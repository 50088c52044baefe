#pragma once

#include <string>
#include <vector>

namespace kalimba {

class World;

// Hand-overs of finished recordings still running (finishing a video and saving it to the
// gallery, writing a WAV file and sharing it), counted in the world: a host that quits steps its
// world until none is left. Main thread.
class RecordingHandovers {
public:
  static int pending(const World& world);
  // The files the hand-overs still running write (or move), with each one's path once: a take
  // not to be touched yet. Some hand-overs name no file.
  static std::vector<std::string> writing(const World& world);
  // Steps the world until no hand-over is left; false if some are still left after `maxFrames`.
  static bool waitAll(World& world, int maxFrames = 100000);

  // Held by each hand-over while it runs.
  class Hold {
  public:
    // `path`: the file this hand-over is writing, if it names one.
    explicit Hold(World& world, std::string path = {});
    ~Hold();
    Hold(Hold&& other) noexcept;
    Hold(const Hold&) = delete;
    Hold& operator=(const Hold&) = delete;
    Hold& operator=(Hold&&) = delete;

  private:
    World* world_;
    std::string path_;
  };
};

} // namespace kalimba
