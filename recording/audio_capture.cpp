#include "recording/audio_capture.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <new>
#include <string>
#include <utility>

#include "platform/core/log.h"
#include "platform/io/little_endian_writer.h"

namespace kalimba {

AudioCapture::AudioCapture(std::size_t capacity)
    : ring_(std::bit_ceil(capacity)), mask_(ring_.size() - 1) {}

AudioCapture::Session AudioCapture::open(std::string path, std::uint64_t sizeLimit) {
  auto slotTaken = [this](Session candidate) {
    return std::any_of(sinks_.begin(), sinks_.end(), [candidate](const Sink& s) {
      return s.session % kSlots == candidate % kSlots;
    });
  };
  Session session = next_;
  for (std::size_t tries = 0; tries < kSlots && (session == 0 || slotTaken(session)); ++tries)
    ++session;
  if (session == 0)
    ++session;
  next_ = session + 1;
  // With every slot held (eight unfinished sessions) the slot is shared: a drop then counts
  // against both, never against neither.
  if (!slotTaken(session))
    lost_[session % kSlots].store(0, std::memory_order_relaxed);
  sinks_.push_back(
      Sink{session, std::make_unique<MemoryWriteStream>(), std::move(path), sizeLimit});
  // The sink exists before the audio thread can tag a block with its session.
  session_.store(session, std::memory_order_seq_cst);
  return session;
}

AudioCapture::Ticket AudioCapture::close() {
  session_.store(0, std::memory_order_seq_cst);
  // Read after the store: a block that is not running now will read the cleared session.
  return Ticket{blockState_.load(std::memory_order_seq_cst)};
}

bool AudioCapture::passed(Ticket ticket) const {
  return (ticket.blockState & 1u) == 0 ||
         blockState_.load(std::memory_order_acquire) != ticket.blockState;
}

void AudioCapture::append(std::span<const float> samples, int sampleRate) noexcept {
  blockState_.fetch_add(1, std::memory_order_seq_cst);
  Session session = session_.load(std::memory_order_seq_cst);
  if (session != 0 && !samples.empty()) {
    std::uint64_t at = written_.load(std::memory_order_relaxed);
    std::uint64_t used = at - read_.load(std::memory_order_acquire);
    std::uint64_t need = kHeaderValues + samples.size();
    if (used + need > ring_.size()) {
      dropped_.fetch_add(samples.size(), std::memory_order_relaxed);
      // Published to finish() by the block count's increment below.
      lost_[session % kSlots].fetch_add(samples.size(), std::memory_order_relaxed);
    } else {
      auto count = static_cast<std::uint32_t>(samples.size());
      auto rate = static_cast<std::uint32_t>(sampleRate);
      for (std::uint32_t w : {session, count, rate}) {
        put(at++, static_cast<std::int16_t>(static_cast<std::uint16_t>(w & 0xffffu)));
        put(at++, static_cast<std::int16_t>(static_cast<std::uint16_t>(w >> 16)));
      }
      for (float s : samples) {
        // The mix can exceed full scale; beyond it the 16-bit value would wrap. NaN passes any
        // clamp, and its conversion to an integer is undefined.
        float clamped = std::isnan(s) ? 0.0f : std::clamp(s, -1.0f, 1.0f);
        put(at++, static_cast<std::int16_t>(clamped * 32767.0f));
      }
      written_.store(at, std::memory_order_release);
    }
  }
  blockState_.fetch_add(1, std::memory_order_seq_cst);
}

std::uint32_t AudioCapture::word(std::uint64_t at) const {
  auto lo = static_cast<std::uint16_t>(ring_[at & mask_]);
  auto hi = static_cast<std::uint16_t>(ring_[(at + 1) & mask_]);
  return static_cast<std::uint32_t>(lo) | static_cast<std::uint32_t>(hi) << 16;
}

AudioCapture::Sink* AudioCapture::find(Session session) {
  for (Sink& s : sinks_)
    if (s.session == session)
      return &s;
  return nullptr;
}

const AudioCapture::Sink* AudioCapture::find(Session session) const {
  for (const Sink& s : sinks_)
    if (s.session == session)
      return &s;
  return nullptr;
}

bool AudioCapture::failed(Session session) const {
  const Sink* sink = find(session);
  return sink && !sink->stream;
}

void AudioCapture::deliver(Sink& sink, std::uint64_t from, std::uint64_t count) {
  if (sink.full || !sink.stream)
    return;
  std::uint64_t room = (sink.limit - sink.written) / 2;
  std::uint64_t take = std::min(count, room);
  // At most two pieces: up to the end of the ring, then from its start.
  std::uint64_t start = from & mask_;
  std::uint64_t first = std::min<std::uint64_t>(take, ring_.size() - start);
  try {
    if (growHook_)
      growHook_(sink.written + take * 2);
    LittleEndianWriter writer(*sink.stream);
    writer.writeInt16s(std::span<const std::int16_t>(ring_.data() + start, first));
    writer.writeInt16s(std::span<const std::int16_t>(ring_.data(), take - first));
  } catch (const std::exception& e) {
    // A part of the block may be in; the take is lost either way. Freeing the stream first
    // gives its memory back before anything else needs some, this line included.
    const bool memory = dynamic_cast<const std::bad_alloc*>(&e) != nullptr;
    sink.stream.reset();
    Log::error("Recording stopped: " + (memory ? std::string("out of memory") : e.what()) +
               " after " + std::to_string(sink.written) +
               " bytes of sound; the file is not written: " + sink.path);
    return;
  }
  sink.written += take * 2;
  if (take < count) {
    sink.full = true;
    Log::error("Recording reached the largest size a WAV file can state (" +
               std::to_string(sink.limit) + " bytes); later sound is not kept: " + sink.path);
  }
}

void AudioCapture::drain() {
  std::uint64_t at = read_.load(std::memory_order_relaxed);
  const std::uint64_t end = written_.load(std::memory_order_acquire);
  while (at < end) {
    Session session = word(at);
    std::uint32_t count = word(at + 2);
    auto rate = static_cast<int>(word(at + 4));
    at += kHeaderValues;
    if (Sink* sink = find(session)) {
      if (sink->rate == 0)
        sink->rate = rate;
      deliver(*sink, at, count);
    }
    at += count;
  }
  read_.store(at, std::memory_order_release);
}

AudioCapture::Finished AudioCapture::finish(Session session, int fallback) {
  drain();
  Finished finished{fallback, lost_[session % kSlots].load(std::memory_order_relaxed), nullptr};
  auto it = std::find_if(sinks_.begin(), sinks_.end(),
                         [session](const Sink& s) { return s.session == session; });
  if (it == sinks_.end())
    return finished;
  if (it->rate != 0)
    finished.rate = it->rate;
  finished.samples = std::move(it->stream);
  sinks_.erase(it);
  return finished;
}

void AudioCapture::take(Session session, std::vector<std::int16_t>& out) {
  drain();
  Sink* sink = find(session);
  if (!sink || !sink->stream)
    return;
  const std::span<const std::uint8_t> bytes = sink->stream->bytes();
  for (std::size_t i = 0; i + 1 < bytes.size(); i += 2)
    out.push_back(static_cast<std::int16_t>(bytes[i] | (bytes[i + 1] << 8)));
  sink->stream->clear();
  const std::uint64_t lost = lost_[session % kSlots].load(std::memory_order_relaxed);
  out.insert(out.end(), lost - sink->lostTaken, std::int16_t{0});
  sink->lostTaken = lost;
}

} // namespace kalimba
