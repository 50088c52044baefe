#include "recording/audio_recorder.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <new>
#include <thread>
#include <utility>

#include "platform/audio/audio_system.h"
#include "platform/core/log.h"
#include "platform/data/component_types.h"
#include "platform/data/file_ops.h"
#include "platform/os/sharing.h"
#include "platform/scene/world.h"
#include "recording/recording_file_names.h"
#include "recording/recording_handovers.h"

namespace kalimba {

namespace {

constexpr int kOutputRate = 48000;

} // namespace

// Named, not anonymous: ReleaseSteps' coroutine frame holds one, and a frame type must not
// depend on a file-local type once this file is compiled inside another (batched builds).
namespace audio_recorder_detail {

// Frees the job's result buffer when the hand-over ends, also when the world tears it down
// before the job has finished: then it first lets the job finish writing the result.
struct ResultGuard {
  JobWaveEncode* job;
  const Job<void>* running;
  ~ResultGuard() {
    if (!job->Data.isCreated())
      return;
    while (!running->done())
      std::this_thread::yield();
    job->Data.free();
  }
};

} // namespace audio_recorder_detail

using audio_recorder_detail::ResultGuard;

bool AudioRecorder::BeginRecording() {
  return Begin(true);
}

bool AudioRecorder::tryBeginRecording() {
  return Begin(false);
}

bool AudioRecorder::Begin(bool logRefusal) {
  (void)AudioSystem::Of(world()).requestSampleRate(kOutputRate);
  if (m_recording)
    return false;
  RequestStoragePermission();
  const bool generated = !fileName_;
  std::string name = generated ? RecordingFileNames::Next(world(), "recording", ".wav")
                               : *std::exchange(fileName_, std::nullopt);
  if (std::optional<std::string> error = PrepareOutPath(std::move(name), generated)) {
    startError_ = std::move(*error);
    if (logRefusal)
      Log::error(startError_);
    return false;
  }
  startError_.clear();
  whenTaken_ = generated ? Existing::Keep : Existing::Replace;
  session_ = capture_->open(_outPath, sizeLimit_);
  m_recording = true;
  return true;
}

std::optional<std::string> AudioRecorder::PrepareOutPath(std::string name, bool generated) {
  // Everything that would make the write fail for certain is found now, before the user plays
  // a take that cannot be kept.
  const std::string refused = "Recording not started: ";
  std::string folder;
  try {
    folder = MOutputDir.GetFullPath();
  } catch (const std::exception& e) {
    return refused + e.what();
  }
  if (folder.empty())
    return refused + "no output folder is set";
  if (name.empty())
    return refused + "no file name is set for a file in " + folder;
  std::string path = folder + "/" + name;
  if (path.find('\0') != std::string::npos)
    return refused +
           "the file system cannot hold a path with a NUL character: " + std::string(path.c_str());
  if (std::optional<std::string> error = MOutputDir.TryCreateDirectory())
    return error;
  std::error_code ec;
  if (!std::filesystem::is_directory(folder, ec))
    return refused + folder + " is not a folder";
  if (std::optional<std::string> why = folderWriteError(folder))
    return refused + "cannot write into " + folder + ": " + *why;
  // Room for the temporary name the file is written under first.
  constexpr std::size_t kTemporarySuffix = 32;
  const std::size_t nameMax = maxFileNameLength(folder);
  if (nameMax > kTemporarySuffix && name.size() + kTemporarySuffix > nameMax)
    return refused + "the file name is longer than " + folder + " allows (" +
           std::to_string(nameMax - kTemporarySuffix) + " bytes): " + name;
  if (!generated && std::filesystem::is_directory(path, ec))
    return refused + path + " is a folder, not a file";
  int n = 0;
  while (generated && std::filesystem::exists(numberedPath(path, n), ec))
    ++n;
  _outPath = numberedPath(path, n).string();
  outBase_ = std::move(path);
  outNumber_ = n;
  return std::nullopt;
}

void AudioRecorder::setWrittenCallback(Written written) {
  if (!written) {
    finished_ = nullptr;
    return;
  }
  finished_ = [written = std::move(written)](const Result& result) {
    written(result.path, result.written && !result.damaged());
  };
}

void AudioRecorder::setCaptureCapacity(std::size_t values) {
  capture_ = std::make_shared<AudioCapture>(values);
}

void AudioRecorder::filterOnAudioThread(std::span<float> samples, int, int sampleRate) {
  capture_->append(samples, sampleRate);
}

void AudioRecorder::onFrame() {
  capture_->drain();
  // Its samples are gone already; the hand-over only reports it.
  if (m_recording && capture_->failed(session_))
    EndRecording();
}

void AudioRecorder::EndRecording() {
  if (!m_recording)
    return;
  std::string file = _outPath;
  m_recording = false;
  world().startAppRoutine(Release(std::move(file)));
}

Routine AudioRecorder::Release(std::string file) {
  AudioCapture::Ticket ticket = capture_->close();
  auto hold = std::make_shared<RecordingHandovers::Hold>(world(), file);
  return ReleaseSteps(world(), Handle<AudioRecorder>(this), capture_, ticket,
                      std::exchange(session_, 0),
                      Handover{std::move(file), outBase_, outNumber_, whenTaken_, files_, finished_,
                               std::move(hold)});
}

Routine AudioRecorder::ReleaseSteps(World& world, Handle<AudioRecorder> self,
                                    std::shared_ptr<AudioCapture> capture,
                                    AudioCapture::Ticket ticket, AudioCapture::Session session,
                                    Handover handover) {
  // A block that began before the stop may still be appending to this recording.
  while (!capture->passed(ticket))
    co_await nextFrame();
  AudioCapture::Finished captured = capture->finish(session, kOutputRate);
  if (!captured.samples) {
    // The capture has said why in its error line.
    if (handover.finished)
      handover.finished(Result{handover.file, false, captured.lost});
    co_return;
  }

  JobWaveEncode job;
  bool copied = false;
  try {
    job.Data = NativeBuffer<std::int32_t>(2, Allocator::Persistent);
    job.Stream = NativeBuffer<std::uint8_t>(captured.samples->size(), Allocator::Persistent);
    const auto bytes = captured.samples->bytes();
    std::copy(bytes.begin(), bytes.end(), job.Stream.data());
    job.Path = JobWaveEncode::EncodePath(handover.base, Allocator::Persistent);
    copied = true;
  } catch (const std::bad_alloc&) {
  }
  const std::size_t bytes = captured.samples->size();
  captured.samples.reset();
  if (!copied) {
    for (auto* created : {&job.Stream, &job.Path})
      if (created->isCreated())
        created->free();
    if (job.Data.isCreated())
      job.Data.free();
    Log::error("Recording not written: out of memory for its " + std::to_string(bytes) +
               " bytes of sound: " + handover.file);
    if (handover.finished)
      handover.finished(Result{handover.file, false, captured.lost});
    co_return;
  }
  job.Data[1] = handover.number;
  job.SampleRate = captured.rate;
  job.WhenTaken = handover.whenTaken;
  job.Files = handover.files;
  Job<void> running = JobWaveEncode::Schedule(world.jobs(), job);
  ResultGuard guard{&job, &running};

  while (!running.done())
    co_await nextFrame();
  Result result{handover.file, job.Data[0] == 1, captured.lost};
  if (result.written)
    result.path = numberedPath(handover.base, job.Data[1]).string();
  job.Data.free();
  if (result.written && result.damaged()) {
    char seconds[32];
    std::snprintf(seconds, sizeof seconds, "%.3f s",
                  static_cast<double>(result.lost) / 2.0 / static_cast<double>(captured.rate));
    Log::error("Recording damaged: " + std::string(seconds) + " of sound (" +
               std::to_string(result.lost) +
               " samples) lost, the main thread collected them too late: " + result.path);
    // Shared all the same, since the rest of the take may still be wanted, but never as whole.
    ShareFile(world, result.path, "damaged: " + std::string(seconds) + " of sound lost").detach();
  } else if (result.written) {
    if (AudioRecorder* recorder = self.get())
      recorder->OnReplayAsync(result.path).detach();
    else
      ShareFile(world, result.path).detach();
  }
  if (handover.finished)
    handover.finished(result);
}

Task<> AudioRecorder::OnReplayAsync(std::string path) {
  return ShareFile(world(), std::move(path));
}

Task<> AudioRecorder::ShareFile(World& world, std::string path, std::string note) {
  // Named, not a temporary inside the co_await: g++ mishandles temporaries that live across a
  // suspension.
  ShareRequest request;
  request.media = std::move(path);
  request.note = std::move(note);
  Task<bool> shared = Sharing::Of(world).share(std::move(request));
  (void)co_await shared;
}

void AudioRecorder::registerType() {
  ComponentTypes::add<AudioRecorder>("AudioRecorder")
      .field("MOutputDir", &AudioRecorder::MOutputDir);
}

} // namespace kalimba
