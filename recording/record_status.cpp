/*
 * Polls both recorders each frame and compares them with the flags kept from the frame before,
 * which is how it notices a start or a stop. Those flags are stored at the end of onFrame, since
 * storing them earlier would hide the change from the tests. Handles are looked up again every
 * frame, and a missing label or recorder is skipped.
 */
#include "recording/record_status.h"

#include <algorithm>
#include <cstdio>

#include "platform/data/component_types.h"
#include "platform/scene/world.h"
#include "platform/state_machine/state_machine_runner.h"

namespace kalimba {

void RecordStatus::onFrame() {
  VideoRecorder* video = videoRec.get();
  AudioRecorder* audio = audioReс.get();
  const bool videoNow = video && video->isRecording();
  const bool audioNow = audio && audio->isRecording();
  // Video takes precedence: even its start wait hides a running audio recording.
  const char* state = videoNow                     ? "Recording video"
                      : video && video->starting() ? "Starting video..."
                      : audioNow                   ? "Recording audio"
                                                   : "Not recording";
  if (UiLabel* label = stateLabel.get(); label && label->text != state)
    label->text = state;
  // A video's file moves into the gallery once saved: the label follows it there.
  const std::string& inGallery = world().state<SavedVideo>().path;
  if (UiLabel* label = pathLabel.get()) {
    // If both recorders stop in the same frame, the video's path is shown.
    if (videoWas_ && !videoNow && video)
      label->text = "Saved " + video->outPath();
    else if (audioWas_ && !audioNow && audio)
      label->text = "Saved " + audio->outPath();
    else if (inGallery != galleryShown_)
      label->text = "Saved " + inGallery;
  }
  if (UiLabel* label = timeLabel.get()) {
    const bool running = videoNow || audioNow;
    // The clock restarts only after a frame with nothing running. Audio from 10 s, joined by video
    // at 15 s and stopped at 20 s, reads 0:12 at 22 s.
    if (running && !videoWas_ && !audioWas_)
      since_ = world().time().time;
    // The text changes once a second; a short string needs no allocation.
    std::string text = running ? elapsedText(world().time().time - since_) : std::string();
    if (label->text != text)
      label->text = std::move(text);
  }
  if (SceneObject* takes = takesButton.get()) {
    const StateEventButton* button = takes->getComponent<StateEventButton>();
    const UiLabel* saved = pathLabel.get();
    // A non-empty path label serves as the sign that a recording has been stopped.
    const bool show = button && button->runner.get() && saved && !saved->text.empty();
    if (takes->activeSelf() != show)
      takes->setActive(show);
  }
  galleryShown_ = inGallery;
  videoWas_ = videoNow;
  audioWas_ = audioNow;
}

std::string RecordStatus::elapsedText(double seconds) {
  // Negative times count as 0. 3725.9 becomes 3725 and gives 1:02:05.
  const auto whole = static_cast<long>(std::max(0.0, seconds));
  char text[32];
  if (whole >= 3600)
    std::snprintf(text, sizeof text, "%ld:%02ld:%02ld", whole / 3600, whole / 60 % 60, whole % 60);
  else
    std::snprintf(text, sizeof text, "%ld:%02ld", whole / 60, whole % 60);
  return text;
}

void RecordStatus::registerType() {
  ComponentTypes::add<RecordStatus>("RecordStatus")
      .field("videoRec", &RecordStatus::videoRec)
      .field("audioReс", &RecordStatus::audioReс)
      .field("stateLabel", &RecordStatus::stateLabel)
      .field("pathLabel", &RecordStatus::pathLabel)
      .field("timeLabel", &RecordStatus::timeLabel)
      .field("takesButton", &RecordStatus::takesButton);
}

} // namespace kalimba
