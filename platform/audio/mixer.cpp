#include "platform/audio/mixer.h"

#include <algorithm>
#include <stdexcept>
#include <string>
#include <thread>

namespace kalimba {

namespace {

constexpr float kFracScale = 1.0f / 4294967296.0f;

// Mixes `frames` frames of the clip from `pos` (32.32 fixed point, advanced) into the stereo
// `out`, the first frame at gains gl/gr, each next one dgl/dgr further. True when the clip ran
// out (it never does when looping).
bool MixClip(const Clip& clip, uint64_t& position, uint64_t step, bool loop, float gl, float gr,
             float dgl, float dgr, float* out, int frames) {
  const auto length = static_cast<uint64_t>(clip.samples());
  const auto stride = static_cast<uint64_t>(clip.channels());
  const bool stereo = stride >= 2;
  const float* data = clip.data();
  const uint64_t end = length << 32;
  uint64_t pos = position;

  bool ended = false;
  float* o = out;
  int remaining = frames;
  while (remaining > 0) {
    uint64_t index = pos >> 32;
    if (index >= length) {
      if (loop && length > 0) {
        pos %= end;
        continue;
      }
      ended = true;
      break;
    }
    if (index + 1 < length) {
      // Every frame before the position reaches the last sample interpolates inside the clip.
      const uint64_t room = ((length - 1) << 32) - pos;
      const uint64_t fit = step == 0 ? room : (room + step - 1) / step;
      const int count = static_cast<int>(std::min<uint64_t>(fit, static_cast<uint64_t>(remaining)));
      if (stereo) {
        for (int i = 0; i < count; ++i) {
          const float* s = data + (pos >> 32) * stride;
          const float f = static_cast<float>(static_cast<uint32_t>(pos)) * kFracScale;
          o[0] += (s[0] + (s[stride] - s[0]) * f) * gl;
          o[1] += (s[1] + (s[stride + 1] - s[1]) * f) * gr;
          o += 2;
          gl += dgl;
          gr += dgr;
          pos += step;
        }
      } else {
        for (int i = 0; i < count; ++i) {
          const float* s = data + (pos >> 32);
          const float f = static_cast<float>(static_cast<uint32_t>(pos)) * kFracScale;
          const float v = s[0] + (s[1] - s[0]) * f;
          o[0] += v * gl;
          o[1] += v * gr;
          o += 2;
          gl += dgl;
          gr += dgr;
          pos += step;
        }
      }
      remaining -= count;
      continue;
    }
    // The last sample leans towards the start of the clip when looping, towards silence if not.
    const float f = static_cast<float>(static_cast<uint32_t>(pos)) * kFracScale;
    const float* s = data + index * stride;
    const float l0 = s[0], r0 = stereo ? s[1] : s[0];
    const float l1 = loop ? data[0] : 0.0f, r1 = loop ? data[stereo ? 1 : 0] : 0.0f;
    o[0] += (l0 + (l1 - l0) * f) * gl;
    o[1] += (r0 + (r1 - r0) * f) * gr;
    o += 2;
    gl += dgl;
    gr += dgr;
    pos += step;
    --remaining;
  }

  // A clip that ran out exactly at the block's end is over now, not one block later.
  if (!ended && !loop && (pos >> 32) >= length)
    ended = true;
  position = pos;
  return ended;
}

} // namespace

Mixer::Mixer(size_t commandCapacity)
    : queue_(commandCapacity), backlog_(kBacklogFrames * kChannels) {
  outbox_.reserve(1024);
  retired_.reserve(256);
}

Mixer::~Mixer() = default;

VoiceControl& Mixer::createVoice() {
  voices_.push_back(std::unique_ptr<VoiceControl>(new VoiceControl(*this)));
  return *voices_.back();
}

void Mixer::destroyVoice(VoiceControl& voice) {
  auto it = std::find_if(voices_.begin(), voices_.end(),
                         [&](const std::unique_ptr<VoiceControl>& v) { return v.get() == &voice; });
  if (it == voices_.end())
    return;
  Command c;
  c.type = CommandType::Remove;
  c.voice = &voice;
  stage(c);
  std::unique_ptr<VoiceControl> owned = std::move(*it);
  voices_.erase(it);
  retire(std::move(owned), nullptr);
}

void Mixer::setListener(Vector3 position, Vector3 right) {
  listenerPosition_ = position;
  listenerRight_ = right;
}

void Mixer::retire(std::unique_ptr<VoiceControl> voice, std::shared_ptr<const Clip> clip) {
  if (!voice && !clip)
    return;
  // Anything staged so far goes out before the next fence; once the audio thread has finished
  // the block in which it passed that fence, nothing of this is referenced any more.
  retired_.push_back(Retired{fence_ + 1, std::move(voice), std::move(clip)});
}

void Mixer::sendParams() {
  for (auto& owned : voices_) {
    VoiceControl& v = *owned;
    if (!v.isPlaying())
      continue;
    StereoGains g = v.gainsFor(listenerPosition_, listenerRight_);
    uint64_t step = v.stepFor();
    if (g.left == v.sentGains_.left && g.right == v.sentGains_.right && step == v.sentStep_ &&
        v.loop_ == v.sentLoop_)
      continue;
    v.sentGains_ = g;
    v.sentStep_ = step;
    v.sentLoop_ = v.loop_;
    Command c;
    c.type = CommandType::Params;
    c.voice = &v;
    c.gains = g;
    c.step = step;
    c.loop = v.loop_;
    stage(c);
  }
}

void Mixer::flush() {
  sendParams();
  Command fence;
  fence.type = CommandType::Fence;
  fence.value = ++fence_;
  stage(fence);
  // What does not fit waits for the next flush, still in order.
  size_t sent = 0;
  while (sent < outbox_.size() && queue_.push(outbox_[sent]))
    ++sent;
  outbox_.erase(outbox_.begin(), outbox_.begin() + static_cast<std::ptrdiff_t>(sent));
  reclaim();
}

void Mixer::reclaim() {
  uint64_t done = completedFence_.load(std::memory_order_acquire);
  std::erase_if(retired_, [done](const Retired& r) { return r.fence <= done; });
}

void Mixer::setFilters(std::span<MixFilter* const> filters) {
  auto list = std::make_unique<FilterList>();
  list->filters.assign(filters.begin(), filters.end());
  filters_.store(list.get(), std::memory_order_seq_cst);
  // A block that began before the swap may still be calling the old filters.
  waitForBlockBoundary();
  filterList_ = std::move(list);
}

void Mixer::holdFilters() {
  holding_.store(true, std::memory_order_seq_cst);
  waitForBlockBoundary();
}

void Mixer::resumeFilters(std::span<MixFilter* const> filters) {
  // The usual case, the same receivers as before the hold, allocates nothing.
  if (filterList_ && std::equal(filters.begin(), filters.end(), filterList_->filters.begin(),
                                filterList_->filters.end())) {
    holding_.store(false, std::memory_order_seq_cst);
    return;
  }
  auto list = std::make_unique<FilterList>();
  list->filters.assign(filters.begin(), filters.end());
  // The audio thread reads the list only after it saw the hold end, so it sees the new one and
  // the old one may go at once.
  filters_.store(list.get(), std::memory_order_seq_cst);
  holding_.store(false, std::memory_order_seq_cst);
  filterList_ = std::move(list);
}

void Mixer::setMasterVolume(float gain) {
  volume_.store(std::clamp(gain, 0.0f, 4.0f), std::memory_order_relaxed);
}

void Mixer::setRoom(float wet) {
  room_.store(std::clamp(wet, 0.0f, 1.0f), std::memory_order_relaxed);
}

void Mixer::waitForBlockBoundary() {
  uint64_t state = blockState_.load(std::memory_order_seq_cst);
  if (state & 1u) {
    while (blockState_.load(std::memory_order_acquire) == state)
      std::this_thread::yield();
  }
}

void Mixer::aboutToStart(int sampleRate, int maxBlockFrames) {
  (void)maxBlockFrames;
  if (sampleRate != kSampleRate)
    throw std::invalid_argument("the mixer runs at " + std::to_string(kSampleRate) +
                                " Hz, not at the device's " + std::to_string(sampleRate) + " Hz");
}

void Mixer::renderOnAudioThread(std::span<float> out) {
  blockState_.fetch_add(1, std::memory_order_seq_cst);
  Command c;
  while (queue_.pop(c))
    applyOnAudioThread(c);
  const int frames = static_cast<int>(out.size() / kChannels);
  std::fill(out.begin(), out.end(), 0.0f);
  for (VoiceControl* v = frames > 0 ? active_ : nullptr; v != nullptr;) {
    VoiceControl* next = v->render_.next;
    mixVoiceOnAudioThread(*v, out.data(), frames);
    v = next;
  }
  for (size_t i = 0; frames > 0 && i < tailCount_;) {
    if (mixTailOnAudioThread(tails_[i], out.data(), frames))
      tails_[i] = tails_[--tailCount_];
    else
      ++i;
  }
  std::span<float> mixed = out.first(static_cast<size_t>(frames) * kChannels);
  const float volume = volume_.load(std::memory_order_relaxed);
  if (volume != 1.0f || appliedVolume_ != 1.0f) {
    const float from = appliedVolume_;
    const float slope = frames > 0 ? (volume - from) / static_cast<float>(frames) : 0.0f;
    for (int f = 0; f < frames; ++f)
      for (int ch = 0; ch < kChannels; ++ch)
        mixed[static_cast<size_t>(f * kChannels + ch)] *= from + slope * static_cast<float>(f + 1);
    appliedVolume_ = volume;
  }
  roomFilter_.processOnAudioThread(mixed, kChannels, room_.load(std::memory_order_relaxed));
  limiter_.processOnAudioThread(mixed, kChannels);
  if (holding_.load(std::memory_order_seq_cst)) {
    if (backlogValues_ + mixed.size() <= backlog_.size()) {
      std::copy(mixed.begin(), mixed.end(),
                backlog_.begin() + static_cast<std::ptrdiff_t>(backlogValues_));
      backlogValues_ += mixed.size();
    } else {
      dropped_.fetch_add(static_cast<uint64_t>(frames), std::memory_order_relaxed);
    }
  } else if (FilterList* list = filters_.load(std::memory_order_seq_cst)) {
    if (backlogValues_ > 0) {
      std::span<float> held(backlog_.data(), backlogValues_);
      for (MixFilter* f : list->filters)
        f->filterOnAudioThread(held, kChannels, kSampleRate);
      backlogValues_ = 0;
    }
    for (MixFilter* f : list->filters)
      f->filterOnAudioThread(mixed, kChannels, kSampleRate);
  } else {
    backlogValues_ = 0;
  }
  framesRendered_.fetch_add(static_cast<uint64_t>(frames), std::memory_order_release);
  // A fade still reads the clip of a voice let go of before its fence.
  uint64_t completed = seenFence_;
  for (size_t i = 0; i < tailCount_; ++i)
    completed = std::min(completed, tails_[i].fence - 1);
  completedFence_.store(completed, std::memory_order_release);
  blockState_.fetch_add(1, std::memory_order_seq_cst);
}

void Mixer::applyOnAudioThread(const Command& c) {
  switch (c.type) {
  case CommandType::Play: {
    // A restart starts the new note at once; the old one fades out beside it.
    fadeOutOnAudioThread(*c.voice);
    VoiceControl::Render& r = c.voice->render_;
    r.clip = c.clip;
    r.position = c.value << 32;
    r.step = c.step;
    r.loop = c.loop;
    r.generation = c.generation;
    r.epoch = c.epoch;
    r.fresh = true;
    r.gainLeft = r.gainRight = r.targetLeft = r.targetRight = 0.0f;
    c.voice->reported_.store(static_cast<uint64_t>(c.epoch) << 32 | (c.value & 0xffffffffu),
                             std::memory_order_release);
    linkOnAudioThread(*c.voice);
    playsStarted_.store(playsStarted_.load(std::memory_order_relaxed) + 1,
                        std::memory_order_release);
    break;
  }
  case CommandType::Stop:
  case CommandType::Remove:
    fadeOutOnAudioThread(*c.voice);
    unlinkOnAudioThread(*c.voice);
    break;
  case CommandType::Seek: {
    VoiceControl::Render& r = c.voice->render_;
    if (!r.linked)
      break;
    r.position = c.value << 32;
    r.epoch = c.epoch;
    c.voice->reported_.store(static_cast<uint64_t>(c.epoch) << 32 | (c.value & 0xffffffffu),
                             std::memory_order_release);
    break;
  }
  case CommandType::Params: {
    VoiceControl::Render& r = c.voice->render_;
    if (!r.linked)
      break;
    r.targetLeft = c.gains.left;
    r.targetRight = c.gains.right;
    r.step = c.step;
    r.loop = c.loop;
    if (r.fresh) {
      r.gainLeft = r.targetLeft;
      r.gainRight = r.targetRight;
      r.fresh = false;
    }
    break;
  }
  case CommandType::Fence:
    seenFence_ = c.value;
    break;
  }
}

void Mixer::linkOnAudioThread(VoiceControl& voice) {
  VoiceControl::Render& r = voice.render_;
  if (r.linked)
    return;
  r.linked = true;
  r.prev = nullptr;
  r.next = active_;
  if (active_)
    active_->render_.prev = &voice;
  active_ = &voice;
}

void Mixer::unlinkOnAudioThread(VoiceControl& voice) {
  VoiceControl::Render& r = voice.render_;
  if (!r.linked)
    return;
  r.linked = false;
  if (r.prev)
    r.prev->render_.next = r.next;
  else
    active_ = r.next;
  if (r.next)
    r.next->render_.prev = r.prev;
  r.prev = r.next = nullptr;
}

void Mixer::mixVoiceOnAudioThread(VoiceControl& voice, float* out, int frames) {
  VoiceControl::Render& r = voice.render_;
  // Gain changes ramp over the block so a volume step does not click; the last frame of the
  // block is at the new gain.
  const float dgl = (r.targetLeft - r.gainLeft) / static_cast<float>(frames);
  const float dgr = (r.targetRight - r.gainRight) / static_cast<float>(frames);
  const bool ended = MixClip(*r.clip, r.position, r.step, r.loop, r.gainLeft + dgl,
                             r.gainRight + dgr, dgl, dgr, out, frames);
  r.gainLeft = r.targetLeft;
  r.gainRight = r.targetRight;
  if (ended) {
    voice.endedGeneration_.store(r.generation, std::memory_order_release);
    unlinkOnAudioThread(voice);
    return;
  }
  voice.reported_.store(static_cast<uint64_t>(r.epoch) << 32 | ((r.position >> 32) & 0xffffffffu),
                        std::memory_order_release);
}

void Mixer::fadeOutOnAudioThread(const VoiceControl& voice) {
  const VoiceControl::Render& r = voice.render_;
  if (!r.linked || !(r.gainLeft > 0.0f || r.gainRight > 0.0f) || tailCount_ == tails_.size())
    return;
  Tail& t = tails_[tailCount_++];
  t.clip = r.clip;
  t.position = r.position;
  t.step = r.step;
  t.gainLeft = r.gainLeft;
  t.gainRight = r.gainRight;
  t.loop = r.loop;
  t.remaining = kFadeFrames;
  // The command that let go of the voice came before this fence; whatever it released is freed
  // only once a block reports that fence done.
  t.fence = seenFence_ + 1;
}

bool Mixer::mixTailOnAudioThread(Tail& t, float* out, int frames) {
  // A straight line to silence over the fade, however the blocks fall.
  const int count = std::min(frames, t.remaining);
  const float left = static_cast<float>(t.remaining - count) / static_cast<float>(t.remaining);
  const float targetLeft = t.gainLeft * left, targetRight = t.gainRight * left;
  const float dgl = (targetLeft - t.gainLeft) / static_cast<float>(count);
  const float dgr = (targetRight - t.gainRight) / static_cast<float>(count);
  const bool ended = MixClip(*t.clip, t.position, t.step, t.loop, t.gainLeft + dgl,
                             t.gainRight + dgr, dgl, dgr, out, count);
  t.gainLeft = targetLeft;
  t.gainRight = targetRight;
  t.remaining -= count;
  return ended || t.remaining == 0;
}

} // namespace kalimba
