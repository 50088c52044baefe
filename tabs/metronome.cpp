/*
 * Plays a click through the voice in the frame whose song clock reaches the next beat. onCreated()
 * builds the two clips; onFrame() compares the clock with BeatTime() of next_ and advances next_
 * past each beat due. A clock that runs backwards sets next_ to 0, and the skip loop then catches
 * up within the same frame.
 */
#include "tabs/metronome.h"

#include <cmath>
#include <numbers>
#include <vector>

#include "platform/audio/clip.h"
#include "platform/audio/voice.h"
#include "platform/data/component_types.h"
#include "tabs/tabs.h"
#include "tabs/tabs_controller.h"

namespace kalimba {

namespace {

constexpr int kRate = 48000;

// A short tone burst that starts at once and dies away, so its onset is sharp.
std::shared_ptr<const Clip> makeClick(const char* name, float hz) {
  const int frames = static_cast<int>(Metronome::kClickSeconds * kRate);
  std::vector<float> samples(static_cast<std::size_t>(frames));
  for (int i = 0; i < frames; ++i) {
    const double t = double(i) / kRate;
    // Squared below, the fade is down to a quarter halfway through and near 0 at the last sample,
    // so the burst ends without a jump.
    const double fade = 1.0 - double(i) / frames;
    samples[static_cast<std::size_t>(i)] =
        static_cast<float>(std::sin(2 * std::numbers::pi * hz * t) * fade * fade);
  }
  return Clip::Create(name, 1, kRate, std::move(samples));
}

int countInBeats(const TabsController& p) {
  return p.CountIn() && p.activeTrack ? p.activeTrack->barBeats() : 0;
}

} // namespace

double Metronome::BeatTime(const TabsController& p, std::int64_t n) {
  const Tabs* song = p.activeTrack.get();
  if (!song)
    return 0;
  const std::int64_t lead = countInBeats(p);
  if (n < lead)
    return double(n) * song->countInStep();
  // With 4 count-in beats of 0.5 s and a step of 0.25 s, beat 6 falls at 4 x 0.5 + 2 x 0.25 = 2.5
  // s.
  return double(lead) * song->countInStep() + double(n - lead) * song->timeStep();
}

void Metronome::onCreated() {
  click_ = makeClick("metronome click", kClickHz);
  accent_ = makeClick("metronome accent", kAccentHz);
  if (Voice* v = voice.get())
    v->setSpatialBlend(0);
}

void Metronome::onFrame() {
  const TabsController* p = player.get();
  Voice* v = voice.get();
  if (!p || !v || !p->activeTrack || !p->isActiveAndEnabled() || p->paused())
    return;
  const float clock = p->Progress();
  // A restarted song starts its beats again.
  if (clock < lastClock_)
    next_ = 0;
  lastClock_ = clock;
  // The step must be positive: at 0, beats after the count-in would all share one time and the
  // loop below would not end. The 1e-6 absorbs rounding.
  if (!(p->activeTrack->timeStep() > 0) || BeatTime(*p, next_) > double(clock) + 1e-6)
    return;
  // One click a frame: beats a long frame skipped are not played late.
  while (BeatTime(*p, next_ + 1) <= double(clock) + 1e-6)
    ++next_;
  const std::int64_t lead = countInBeats(*p);
  const std::int64_t bar = p->activeTrack->barBeats();
  // The count-in is accented on its first beat only, and bars count from its end: with a lead of 3
  // and bars of 3, beat 7 is (7 - 3) % 3 = 1, a plain click.
  const std::int64_t inBar = next_ < lead ? next_ : (next_ - lead) % bar;
  v->setClip(inBar == 0 ? accent_ : click_);
  v->setVolume(volume);
  v->Play();
  ++next_;
  ++clicks_;
}

void Metronome::registerType() {
  ComponentTypes::add<Metronome>("Metronome")
      .field("player", &Metronome::player)
      .field("voice", &Metronome::voice)
      .field("volume", &Metronome::volume);
}

} // namespace kalimba
