#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "platform/io/memory_write_stream.h"

namespace kalimba {

// Carries a recorder's samples from the audio thread to the main thread without a lock. The
// audio thread converts each block to 16-bit values and appends it, tagged with the recording
// (session) it belongs to, to a preallocated ring; the main thread drains the ring once per
// frame into each session's stream. Closing a session only clears the session the audio thread
// reads; its last samples are all in the ring once the audio thread has passed a block boundary
// after that (passed()), possibly a frame later. A new session may open at once: its blocks
// follow the old session's in the ring and go to its own stream.
//
// A session whose stream cannot grow (the memory is gone) fails: its stream is freed at once,
// one error line names its file, and its later blocks are skipped; the other sessions and the
// ring go on.
class AudioCapture {
public:
  using Session = std::uint32_t;
  // The audio thread's block count when a session closed.
  struct Ticket {
    std::uint64_t blockState = 0;
  };
  // 16-bit values the ring holds: over five seconds of stereo at 48000 Hz, well above the one
  // second of blocks the mixer holds back at most before handing them over at once.
  static constexpr std::size_t kCapacity = std::size_t{1} << 19;

  explicit AudioCapture(std::size_t capacity = kCapacity);

  // Main thread. Starts a session that keeps the blocks from now on as little-endian bytes, up
  // to `sizeLimit` bytes; a session that reaches it writes one error line naming `path` and
  // keeps no more.
  Session open(std::string path, std::uint64_t sizeLimit);
  // Main thread. Blocks that begin after this go to no session.
  Ticket close();
  // Main thread. True once no block that may belong to the closed session is still running.
  bool passed(Ticket ticket) const;
  // Main thread. Hands what the audio thread appended to the sessions' streams. Never throws: a
  // session whose stream cannot take its blocks fails alone.
  void drain();
  // Main thread. True once the session has failed (see above).
  bool failed(Session session) const;
  struct Finished {
    int rate = 0;           // the rate the samples were mixed at
    std::uint64_t lost = 0; // values of the session dropped for want of room: gaps in its sound
    // The session's sample bytes; null if the session failed or is unknown.
    std::unique_ptr<MemoryWriteStream> samples;
  };
  // Main thread, once the ticket has passed: drains and forgets the session. The rate is
  // `fallback` if no block arrived.
  Finished finish(Session session, int fallback);

  // Main thread. Drains, then appends the session's values kept since the last take to `out`
  // and empties its stream, so a session taken every frame holds a frame of sound at most. Values
  // dropped since then follow as silence: they came after those kept (the ring was full), and a
  // sound taken this way keeps its length, so it stays in step with what it goes with.
  void take(Session session, std::vector<std::int16_t>& out);

  // Main thread, for tests: called with a session's stream size before each growth of it, so a
  // test can make the growth fail by throwing (std::bad_alloc), as a full memory would.
  using GrowHook = std::function<void(std::uint64_t newSize)>;
  void setGrowHook(GrowHook hook) { growHook_ = std::move(hook); }

  // Audio thread, for every block: maps NaN to 0, clamps each sample to -1..+1, scales it by
  // 32767 truncating toward zero and appends it. Never allocates, locks or waits; a block that
  // does not fit (the main thread has not drained for longer than the ring holds) is dropped
  // and counted against its session.
  void append(std::span<const float> samples, int sampleRate) noexcept;

  // Values dropped because the ring was full, over all sessions; any thread.
  std::uint64_t dropped() const { return dropped_.load(std::memory_order_relaxed); }

private:
  struct Sink {
    Session session;
    std::unique_ptr<MemoryWriteStream> stream; // null once failed
    std::string path;
    std::uint64_t limit;
    std::uint64_t written = 0;
    std::uint64_t lostTaken = 0; // dropped values take() has made up for with silence
    int rate = 0;
    bool full = false;
  };
  static constexpr std::size_t kHeaderValues = 6; // session, count and rate, 32 bits each
  // Drop counters, one per session slot (session % kSlots). open() gives a new session a slot
  // no unfinished session holds, so a block dropped just as its session closed still counts
  // against that session.
  static constexpr std::size_t kSlots = 8;

  void put(std::uint64_t at, std::int16_t value) noexcept { ring_[at & mask_] = value; }
  std::uint32_t word(std::uint64_t at) const;
  void deliver(Sink& sink, std::uint64_t from, std::uint64_t count);
  Sink* find(Session session);
  const Sink* find(Session session) const;

  std::vector<std::int16_t> ring_;
  std::uint64_t mask_;
  std::atomic<std::uint64_t> written_{0}; // values appended, by the audio thread
  std::atomic<std::uint64_t> read_{0};    // values drained, by the main thread
  std::atomic<Session> session_{0};
  std::atomic<std::uint64_t> blockState_{0}; // odd while a block is being appended
  std::atomic<std::uint64_t> dropped_{0};
  std::array<std::atomic<std::uint64_t>, kSlots> lost_{};

  // Main thread.
  std::vector<Sink> sinks_;
  Session next_ = 1;
  GrowHook growHook_;
};

} // namespace kalimba
