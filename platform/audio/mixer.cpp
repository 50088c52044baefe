#include "platform/audio/mixer.h"

#include <algorithm>
#include <thread>

namespace kalimba {

namespace {

constexpr float kFracScale = 1.0f / 4294967296.0f;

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

void Mixer::setFilters(std::span<const MixFilter> filters) {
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

void Mixer::resumeFilters(std::span<const MixFilter> filters) {
  // The usual case, the same receivers as before the hold, allocates nothing.
  if (filterList_ &&
      std::equal(filters.begin(), filters.end(), filterList_->filters.begin(),
                 filterList_->filters.end(), [](const MixFilter& a, const MixFilter& b) {
                   return a.process == b.process && a.context == b.context;
                 })) {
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

void Mixer::waitForBlockBoundary() {
  uint64_t state = blockState_.load(std::memory_order_seq_cst);
  if (state & 1u) {
    while (blockState_.load(std::memory_order_acquire) == state)
      std::this_thread::yield();
  }
}

void Mixer::render(std::span<float> out) {
  blockState_.fetch_add(1, std::memory_order_seq_cst);
  Command c;
  while (queue_.pop(c))
    apply(c);
  const int frames = static_cast<int>(out.size() / kChannels);
  std::fill(out.begin(), out.end(), 0.0f);
  for (VoiceControl* v = frames > 0 ? active_ : nullptr; v != nullptr;) {
    VoiceControl* next = v->render_.next;
    mixVoice(*v, out.data(), frames);
    v = next;
  }
  std::span<float> mixed = out.first(static_cast<size_t>(frames) * kChannels);
  limiter_.process(mixed, kChannels);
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
      for (const MixFilter& f : list->filters)
        f.process(f.context, held, kChannels, kSampleRate);
      backlogValues_ = 0;
    }
    for (const MixFilter& f : list->filters)
      f.process(f.context, mixed, kChannels, kSampleRate);
  } else {
    backlogValues_ = 0;
  }
  framesRendered_.fetch_add(static_cast<uint64_t>(frames), std::memory_order_release);
  completedFence_.store(seenFence_, std::memory_order_release);
  blockState_.fetch_add(1, std::memory_order_seq_cst);
}

void Mixer::apply(const Command& c) {
  switch (c.type) {
  case CommandType::Play: {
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
    link(*c.voice);
    break;
  }
  case CommandType::Stop:
  case CommandType::Remove:
    unlink(*c.voice);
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

void Mixer::link(VoiceControl& voice) {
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

void Mixer::unlink(VoiceControl& voice) {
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

void Mixer::mixVoice(VoiceControl& voice, float* out, int frames) {
  VoiceControl::Render& r = voice.render_;
  const Clip& clip = *r.clip;
  const auto length = static_cast<uint64_t>(clip.samples());
  const auto stride = static_cast<uint64_t>(clip.channels());
  const bool stereo = stride >= 2;
  const float* data = clip.data();
  const uint64_t end = length << 32;
  const uint64_t step = r.step;
  uint64_t pos = r.position;

  // Gain changes ramp over the block so a volume step does not click; the last frame of the
  // block is at the new gain.
  const float dgl = (r.targetLeft - r.gainLeft) / static_cast<float>(frames);
  const float dgr = (r.targetRight - r.gainRight) / static_cast<float>(frames);
  float gl = r.gainLeft + dgl, gr = r.gainRight + dgr;

  bool ended = false;
  float* o = out;
  int remaining = frames;
  while (remaining > 0) {
    uint64_t index = pos >> 32;
    if (index >= length) {
      if (r.loop && length > 0) {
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
    const float l1 = r.loop ? data[0] : 0.0f, r1 = r.loop ? data[stereo ? 1 : 0] : 0.0f;
    o[0] += (l0 + (l1 - l0) * f) * gl;
    o[1] += (r0 + (r1 - r0) * f) * gr;
    o += 2;
    gl += dgl;
    gr += dgr;
    pos += step;
    --remaining;
  }

  // A clip that ran out exactly at the block's end is over now, not one block later.
  if (!ended && !r.loop && (pos >> 32) >= length)
    ended = true;
  r.position = pos;
  r.gainLeft = r.targetLeft;
  r.gainRight = r.targetRight;
  if (ended) {
    voice.endedGeneration_.store(r.generation, std::memory_order_release);
    unlink(voice);
    return;
  }
  voice.reported_.store(static_cast<uint64_t>(r.epoch) << 32 | ((pos >> 32) & 0xffffffffu),
                        std::memory_order_release);
}

} // namespace kalimba
