#pragma once

namespace kalimba {
class AudioRecorder;
class SceneObject;
class UiLabel;
class VideoRecorder;
class World;
} // namespace kalimba

namespace kalimba::host {

class Session;

// The record buttons as loaded over another scene.
struct RecordButtonsScene {
  AudioRecorder& audio;
  VideoRecorder& video;
  SceneObject& startAudio;
  SceneObject& startVideo;
  SceneObject& stop;
  UiLabel& state;
  UiLabel& savedPath;
  UiLabel& elapsed; // the time recorded so far
};

// Loads content/scenes/record_buttons.json over the scenes already loaded and hands the
// listening over to the scene's own listener, so its audio recorder hears the final mix: that
// listener takes the pose of the one in use, which is then disabled. Throws std::runtime_error
// naming the file when a part is missing. Main thread.
RecordButtonsScene loadRecordButtons(Session& session);

// The same for record buttons already loaded over a scene (a screen's overlay): finds their
// parts and hands the listening over to their listener; done again while that listener is in
// use, it changes nothing. Throws std::runtime_error as loadRecordButtons does. Main thread.
RecordButtonsScene recordButtonsIn(World& world);

} // namespace kalimba::host
