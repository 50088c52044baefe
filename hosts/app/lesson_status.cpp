/*
 * Keeps the lesson screen's title, progress line and two button colours in step with the player,
 * by polling it after each frame. Describe builds the progress text from the player's state alone,
 * into a buffer the caller owns; onAfterFrame passes it `line_`, which is reused so the text is
 * built without a new string.
 */
#include "hosts/app/lesson_status.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "platform/data/component_types.h"
#include "platform/scene/scene_object.h"
#include "platform/ui/ui_label.h"
#include "platform/ui/ui_sprite.h"
#include "tabs/tabs.h"
#include "tabs/tabs_controller.h"

namespace kalimba::app {

namespace {

int wholeSeconds(double seconds) {
  return static_cast<int>(std::floor(std::max(seconds, 0.0)));
}

} // namespace

// The cases are tested in order: no song, then a player that is not running, then the running
// modes. The later ones rely on `song` being set.
void LessonStatus::Describe(const TabsController& p, std::array<char, 128>& out) {
  const Tabs* song = p.activeTrack.get();
  if (!song) {
    std::snprintf(out.data(), out.size(), "No song");
    return;
  }
  if (!p.isActiveAndEnabled()) {
    std::snprintf(out.data(), out.size(), "Press Play to play along, or Preview to listen");
    return;
  }
  // Waiting takes both the wait setting and a time scale that is not above zero; preview wins over
  // either.
  const char* mode = p.InPreview()                        ? "Preview"
                     : p.WaitUser() && !(p.timeScale > 0) ? "Waiting for you"
                                                          : "Playing";
  // A length of zero puts the place at 0, as fmod by zero would give NaN.
  const double length = song->passLength(p.noteScale);
  // The clock runs on over later passes; the time shown is the place in this one.
  const double at = length > 0 ? std::fmod(double(p.Progress()), length) : 0.0;
  const int steps = static_cast<int>(song->tabs.size());
  const int taken = std::clamp(static_cast<int>(p.Step()), 0, steps);
  // The place is cut down and the length rounded to the nearest second: 7.9 of 24.6 shows as 0:07
  // / 0:25.
  const int now = wholeSeconds(at), total = wholeSeconds(length + 0.5);
  std::snprintf(out.data(), out.size(), "%s  %d:%02d / %d:%02d  step %d of %d", mode, now / 60,
                now % 60, total / 60, total % 60, taken, steps);
}

void LessonStatus::onAfterFrame() {
  const TabsController* p = player.get();
  if (!p)
    return;
  // Songs are compared by address, so the title is written only on a change. `shownSong_` starts
  // null: until a first song is set, the label keeps the text it came with.
  if (UiLabel* t = title.get(); t && p->activeTrack.get() != shownSong_) {
    shownSong_ = p->activeTrack.get();
    t->text = shownSong_ ? shownSong_->Name : std::string();
  }
  if (UiLabel* l = progress.get()) {
    Describe(*p, line_);
    // Assigned only when the words change, into the label's own storage.
    if (std::strcmp(l->text.c_str(), line_.data()) != 0)
      l->text.assign(line_.data());
  }
  // With the player off, both buttons get the plain `color`.
  const bool playing = p->isActiveAndEnabled();
  if (UiSprite* s = playButton.get())
    s->color = playing && !p->InPreview() ? chosenColor : color;
  if (UiSprite* s = previewButton.get())
    s->color = playing && p->InPreview() ? chosenColor : color;
}

void LessonStatus::registerType() {
  ComponentTypes::add<LessonStatus>("LessonStatus")
      .field("player", &LessonStatus::player)
      .field("title", &LessonStatus::title)
      .field("progress", &LessonStatus::progress)
      .field("playButton", &LessonStatus::playButton)
      .field("previewButton", &LessonStatus::previewButton)
      .field("color", &LessonStatus::color)
      .field("chosenColor", &LessonStatus::chosenColor);
}

} // namespace kalimba::app
