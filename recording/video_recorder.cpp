#include "recording/video_recorder.h"

#include <filesystem>
#include <limits>
#include <memory>
#include <system_error>
#include <utility>
#include <vector>

#include "platform/audio/audio_system.h"
#include "platform/core/float_text.h"
#include "platform/core/log.h"
#include "platform/data/component_types.h"
#include "platform/input/screen.h"
#include "platform/os/permissions.h"
#include "platform/os/sharing.h"
#include "platform/render/camera.h"
#include "platform/render/render_pass.h"
#include "platform/scene/scene_object.h"
#include "platform/scene/world.h"
#include "platform/video/camera_input.h"
#include "platform/video/realtime_clock.h"
#include "recording/recording_file_names.h"
#include "recording/video_sound_input.h"

namespace kalimba {

// Named, not anonymous: the coroutine frames below hold these, and a frame type must not depend
// on a file-local type once this file is compiled inside another (batched builds).
namespace video_recorder_detail {

std::string shortest(float value) {
  return shortestText(value);
}

// `hold` lives in the frame until the save is over.
Task<> SaveVideoToGallery(World& world, std::string path,
                          [[maybe_unused]] RecordingHandovers::Hold hold) {
  GallerySaveRequest request;
  request.album = VideoRecorder::kAlbum;
  request.media = path;
  request.savedAs = std::make_shared<std::string>();
  std::shared_ptr<std::string> savedAs = request.savedAs;
  Task<bool> saving = Sharing::Of(world).saveToGallery(std::move(request));
  const bool saved = co_await saving;
  Log::info(std::string("Successfully saved items: ") + (saved ? "True" : "False"));
  if (!saved) {
    // The gallery has no copy: deleting this one would lose the recording.
    Log::error("Kept recording at: " + path);
    co_return;
  }
  world.state<SavedVideo>().path = *savedAs;
  std::error_code ignored;
  std::filesystem::remove(path, ignored);
}

void ShareVideo(World& world, const std::string& path, RecordingHandovers::Hold hold) {
  Log::info("Saved recording to: " + path);
  SaveVideoToGallery(world, path, std::move(hold)).detach();
}

Task<> FinishVideo(World& world, std::shared_ptr<Mp4Encoder> encoder,
                   RecordingHandovers::Hold hold) {
  Job<std::string> finishing = Mp4Encoder::finish(world.jobs(), std::move(encoder));
  // A failure ends this task with it, and the error log has it.
  const std::string path = co_await finishing;
  ShareVideo(world, path, std::move(hold));
}

// The sound's last blocks reach the encoder once the audio thread has left them; then the file
// is finished. Free of the recorder: it runs on after the recorder has gone.
Routine FinishRecording(World& world, VideoSoundInput::Closing sound,
                        std::shared_ptr<Mp4Encoder> encoder, RecordingHandovers::Hold hold) {
  while (sound.encoder && !sound.flush())
    co_await nextFrame();
  sound = {};
  FinishVideo(world, std::move(encoder), std::move(hold)).detach();
}

} // namespace video_recorder_detail

using namespace video_recorder_detail;

int VideoRecorder::FrameWidth(int screenWidth, int screenHeight) {
  const float aspect = static_cast<float>(screenWidth) / static_cast<float>(screenHeight);
  const float width = aspect * static_cast<float>(kHeight);
  // A screen without height (or width) has no frame; the encoder refuses the 0 with its line.
  // Casting what an int cannot hold (infinity, NaN) would be undefined.
  if (!(width >= 0 && width < static_cast<float>(std::numeric_limits<int>::max() / 2)))
    return 0;
  return static_cast<int>(width) & ~1;
}

VideoRecorder::VideoRecorder() = default;

VideoRecorder::~VideoRecorder() {
  // A world torn down while recording: the inputs go with the recorder; the encoder finishes
  // the file (blocking) as it goes, and it is not saved to the gallery.
  cameraInput.reset();
}

bool VideoRecorder::BeginRecording() {
  if (m_recording || starting_)
    return false;
  RequestStoragePermission();
  starting_ = true;
  (void)startRoutine(BeginRecord());
  return true;
}

Routine VideoRecorder::BeginRecord() {
  co_await waitSeconds(1);
  starting_ = false;
  if (!isActiveAndEnabled())
    co_return;
  if (!Permissions::Of(world()).isGranted(kWriteExternalStorage)) {
    m_recording = false;
    co_return;
  }
  AudioSystem& audio = AudioSystem::Of(world());
  const int sampleRate = audio.sampleRate();
  const int channels = static_cast<int>(audio.speakerMode());
  const Screen& screen = world().state<Screen>();

  const float aspect = static_cast<float>(screen.width) / static_cast<float>(screen.height);
  const int width = FrameWidth(screen.width, screen.height);
  Log::info("aspectRatio " + shortest(aspect) + " videoHeight " + std::to_string(kHeight) +
            " videoWidth " + std::to_string(width));

  auto clock = std::make_shared<RealtimeClock>(world());
  MOutputDir.CreateDirectory();
  // A folder that cannot be found, or a file the encoder cannot open, starts nothing: one line.
  try {
    _outPath =
        MOutputDir.GetFullPath() + "/" + RecordingFileNames::Next(world(), "recording", ".mp4");
    Mp4Settings settings;
    settings.path = _outPath;
    settings.width = width;
    settings.height = kHeight;
    settings.frameRate = kFrameRate;
    settings.sampleRate = sampleRate;
    settings.channels = channels;
    settings.bitRate = kBitRate;
    settings.keyFrameInterval = kKeyFrameInterval;
    recorder = std::make_shared<Mp4Encoder>(settings);
    // The name taken: another, numbered one when a file (a take kept earlier) has this one.
    _outPath = recorder->settings().path;
  } catch (const std::exception& e) {
    Log::error(std::string("Recording not started: ") + e.what());
    co_return;
  }
  clock_ = clock;

  std::vector<Handle<Camera>> cameras;
  if (Camera* main = mainCamera(world()))
    cameras.emplace_back(main);
  cameraInput = std::make_unique<CameraInput>(world(), recorder, clock_, std::move(cameras));

  Listener* listener = audioListener.get();
  if (!listener)
    listener = AudioSystem::Of(world()).listener();
  if (listener) {
    VideoSoundInput& input = listener->object().addComponent<VideoSoundInput>();
    input.open(recorder);
    audioInput = Handle<VideoSoundInput>(&input);
  }
  m_recording = true;
}

void VideoRecorder::EndRecording() {
  if (!m_recording)
    return;
  StopRecording();
  m_recording = false;
}

void VideoRecorder::StopRecording() {
  VideoSoundInput::Closing sound;
  if (VideoSoundInput* input = audioInput.get()) {
    sound = input->close();
    world().destroy(*input);
  }
  audioInput = {};
  cameraInput.reset();
  clock_.reset();
  RecordingHandovers::Hold hold(world(), recorder ? recorder->settings().path : std::string());
  world().startAppRoutine(
      FinishRecording(world(), std::move(sound), std::exchange(recorder, {}), std::move(hold)));
}

void VideoRecorder::registerType() {
  ComponentTypes::add<VideoRecorder>("VideoRecorder")
      .field("audioListener", &VideoRecorder::audioListener)
      .field("MOutputDir", &VideoRecorder::MOutputDir);
}

} // namespace kalimba
