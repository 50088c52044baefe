#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "platform/async/job_system.h"

namespace kalimba {

// What an MP4 recording is encoded with.
struct Mp4Settings {
  // Opened as a plain file, whatever it looks like ("tcp://..." is a name), and created new:
  // when a file is there, the first free "<stem>_<n><extension>" beside it is taken instead
  // (settings() then has the name taken). A file that exists is never opened or truncated.
  std::string path;
  int width = 1280; // even
  int height = 720; // even
  int frameRate = 30;
  int sampleRate = 48000;
  int channels = 2;
  // The picture is coded at constant quality (x264's rate factor: lower is better), so a still
  // picture costs what it needs; bitRate, bits per second, is only the ceiling, with a second's
  // worth of buffer, that a busy stretch may not exceed. 28 without x264's macroblock tree (off
  // for repeatable files) looks as x264's default 23 does with it: SSIM 0.995 on a lesson.
  int quality = 28;
  std::int64_t bitRate = 5909760;
  int keyFrameInterval = 3; // seconds between key frames
  // Memory for pictures the encoding thread has not taken yet: it rides out the thread falling
  // behind for a while (1.8 s of 1280 x 720 at 30 a second). Past it the intake waits (and a
  // caller with it, at waitForPixels), at least two pictures are always let through, and none
  // is ever dropped.
  std::size_t queuedBytes = std::size_t{192} << 20;
};

// x264's speed preset: a 1280 x 720 picture at 30 frames a second keeps up beside the game on
// two cores.
inline constexpr const char* kX264Preset = "veryfast";
// x264's thread count is fixed, not the machine's core count: its output depends on it, and a
// lesson must make the same file on every machine.
inline constexpr int kX264Threads = 2;

// Writes one MP4 file: H.264 pictures (through libx264) and AAC sound, encoded on a thread of its
// own. The picture track holds one picture per 1/frameRate s, slot by slot: a slot that got no
// picture repeats the one before it. The sound track is the samples given, one after another,
// from time 0. FFmpeg's headers stay in the .cpp file.
//
// Input goes through an intake thread, in the order given: it copies a lent picture out of the
// caller's memory (a mapped pixel buffer, say), so the main thread neither copies the pixels nor
// waits while the encoding thread is behind, until it wants that memory back.
//
//   auto encoder = std::make_shared<Mp4Encoder>(settings);   // throws when it cannot open
//   auto lent = encoder->lendFrame(0, rgba, width * 4);        // main thread, frame by frame
//   encoder->addAudio(samples);
//   encoder->waitForPixels(lent);                              // before rgba changes
//   std::string path = co_await Mp4Encoder::finish(jobs, encoder);
class Mp4Encoder {
public:
  // Main thread. Opens the file and the encoders and starts the encoding thread. Throws
  // std::runtime_error with one line naming the file when a setting or the file is refused.
  explicit Mp4Encoder(Mp4Settings settings);
  // Finishes the file first if nobody did (blocking).
  ~Mp4Encoder();
  Mp4Encoder(const Mp4Encoder&) = delete;
  Mp4Encoder& operator=(const Mp4Encoder&) = delete;

  const Mp4Settings& settings() const { return settings_; }

  using Ticket = std::uint64_t;
  // Main thread. The picture of frame slot `slot` (slot 0 starts at time 0): RGBA rows top-down,
  // `stride` bytes apart, width x height of the settings. Slots skipped since the last picture
  // repeat it; a slot not after the last one is dropped. The intake thread copies the pixels into
  // a buffer the encoding thread has made ready, and waits while the pictures queued fill the
  // settings' queuedBytes; they must stay as they are until waitForPixels returns for the ticket.
  // Returns the ticket: 0 when the picture was dropped or input has ended.
  Ticket lendFrame(std::int64_t slot, const std::uint8_t* rgba, std::ptrdiff_t stride);
  // Main thread: returns once the pixels of `ticket`, and of every picture lent before it, have
  // been copied.
  void waitForPixels(Ticket ticket);
  // lendFrame, then waitForPixels.
  void addFrame(std::int64_t slot, const std::uint8_t* rgba, std::ptrdiff_t stride);
  // Main thread. Interleaved 16-bit samples of every channel, following those given before.
  void addAudio(std::span<const std::int16_t> samples);
  // Slots given so far (the last slot + 1) and sample frames given so far.
  std::int64_t framesAdded() const { return nextSlot_; }
  std::int64_t samplesAdded() const { return samplesAdded_; }

  // Any thread, once input has ended: encodes what is queued, writes the file's end and closes
  // it. Blocks until then. Returns the path; throws std::runtime_error with one line when the
  // encoding or the writing failed (a full disk): the incomplete file is then removed. Later
  // calls return at once.
  std::string finishBlocking();
  // Main thread: finishBlocking on a worker, the path handed to the awaiting task on the main
  // thread.
  static Job<std::string> finish(JobSystem& jobs, std::shared_ptr<Mp4Encoder> encoder);

private:
  struct Codec;
  struct Item {
    enum Kind { Picture, Sound, End } kind;
    std::int64_t slot = 0;
    std::vector<std::uint8_t> bytes; // RGBA rows, or 16-bit samples
  };
  // Input on its way to the intake thread: a picture still in the caller's memory, or an item.
  struct Input {
    Item item;
    const std::uint8_t* rgba = nullptr; // a lent picture's pixels
    std::ptrdiff_t stride = 0;
    Ticket ticket = 0; // given by submit
  };
  // Picture buffers the encoding thread keeps ready beyond those in use, so that the intake
  // neither allocates nor faults fresh pages in as it copies.
  static constexpr std::size_t kSparePictures = 4;

  std::size_t pictureBytes() const;
  // Queues input for the intake; a lent picture gets its ticket (0 once input has ended).
  Ticket submit(Input input);
  void intakeLoop();
  void push(Item item);
  std::vector<std::uint8_t> takeBuffer(std::size_t size);
  void prepareSpares();
  void encodeLoop();

  Mp4Settings settings_;
  std::unique_ptr<Codec> codec_;
  std::int64_t nextSlot_ = 0;
  std::int64_t samplesAdded_ = 0;

  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<Item> queue_;
  std::vector<std::vector<std::uint8_t>> spare_; // picture buffers ready to be filled
  std::size_t maxQueuedPictures_ = 2;
  std::size_t queuedPictures_ = 0;
  std::size_t pictureBuffers_ = 0; // made so far, spare or in use
  bool ended_ = false;
  bool finished_ = false;
  std::string failure_; // the first failure of the encoding thread
  std::thread thread_;

  // The intake, under the same mutex.
  std::condition_variable intakeChanged_;
  std::deque<Input> intake_;
  Ticket lent_ = 0;     // the last ticket given
  Ticket returned_ = 0; // the last ticket whose pixels were copied
  bool inputEnded_ = false;
  std::thread intakeThread_;
};

} // namespace kalimba
