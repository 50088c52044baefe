/*
 * Polls both recorders each frame and writes their state and last saved file into two labels. A
 * stop is noticed by comparing this frame's recording flags with those kept from the frame before,
 * and a gallery save by comparing SavedVideo's path with the one seen last.
 */
#include "recording/record_status.h"

#include "platform/data/component_types.h"
#include "platform/scene/world.h"

namespace kalimba {

void RecordStatus::onFrame() {
  VideoRecorder* video = videoRec.get();
  AudioRecorder* audio = audioReс.get();
  const bool videoNow = video && video->isRecording();
  const bool audioNow = audio && audio->isRecording();
  // The order decides when both are busy: a video in its start wait while audio records shows
  // "Starting video...".
  const char* state = videoNow                     ? "Recording video"
                      : video && video->starting() ? "Starting video..."
                      : audioNow                   ? "Recording audio"
                                                   : "Not recording";
  if (UiLabel* label = stateLabel.get(); label && label->text != state)
    label->text = state;
  // A video's file moves into the gallery once saved: the label follows it there.
  const std::string& inGallery = world().state<SavedVideo>().path;
  if (UiLabel* label = pathLabel.get()) {
    // True only in the frame where the flag falls from true to false. If both recorders stop in
    // one frame, the video's path is shown.
    if (videoWas_ && !videoNow && video)
      label->text = "Saved " + video->outPath();
    else if (audioWas_ && !audioNow && audio)
      label->text = "Saved " + audio->outPath();
    else if (inGallery != galleryShown_)
      label->text = "Saved " + inGallery;
  }
  galleryShown_ = inGallery;
  // Updated last, since the comparisons above need the previous frame's values.
  videoWas_ = videoNow;
  audioWas_ = audioNow;
}

void RecordStatus::registerType() {
  ComponentTypes::add<RecordStatus>("RecordStatus")
      .field("videoRec", &RecordStatus::videoRec)
      .field("audioReс", &RecordStatus::audioReс)
      .field("stateLabel", &RecordStatus::stateLabel)
      .field("pathLabel", &RecordStatus::pathLabel);
}

} // namespace kalimba
