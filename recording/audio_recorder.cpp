#include "recording/audio_recorder.h"

#include <algorithm>
#include <thread>
#include <utility>

#include "platform/audio/audio_system.h"
#include "platform/data/component_types.h"
#include "platform/os/sharing.h"
#include "platform/scene/world.h"
#include "recording/recording_file_names.h"

namespace kalimba {

namespace {

constexpr int kOutputRate = 48000;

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

} // namespace

bool AudioRecorder::BeginRecording() {
  (void)AudioSystem::Of(world()).requestSampleRate(kOutputRate);
  if (m_recording)
    return false;
  RequestStoragePermission();
  std::string name = fileName_ ? *std::exchange(fileName_, std::nullopt)
                               : RecordingFileNames::Next(world(), "recording", ".wav");
  MOutputDir.CreateDirectory();
  std::string folder;
  try {
    folder = MOutputDir.GetFullPath();
  } catch (const std::exception&) {
    // Already logged by CreateDirectory; the write at the end fails and says where.
  }
  _outPath = folder + "/" + name;
  _outputStream = std::make_shared<MemoryWriteStream>();
  _outputWriter = std::make_shared<LittleEndianWriter>(*_outputStream);
  session_ = capture_->open(_outputWriter, _outPath, sizeLimit_);
  m_recording = true;
  return true;
}

void AudioRecorder::onAudioFilter(std::span<float> samples, int, int sampleRate) {
  capture_->append(samples, sampleRate);
}

void AudioRecorder::onFrame() {
  capture_->drain();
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
  return ReleaseSteps(world(), Handle<AudioRecorder>(this), capture_, ticket,
                      std::exchange(session_, 0), std::move(_outputStream),
                      std::move(_outputWriter), std::move(file), written_);
}

Routine AudioRecorder::ReleaseSteps(World& world, Handle<AudioRecorder> self,
                                    std::shared_ptr<AudioCapture> capture,
                                    AudioCapture::Ticket ticket, AudioCapture::Session session,
                                    std::shared_ptr<MemoryWriteStream> stream,
                                    std::shared_ptr<LittleEndianWriter> writer, std::string file,
                                    Written written) {
  // A block that began before the stop may still be appending to this recording.
  while (!capture->passed(ticket))
    co_await nextFrame();
  int rate = capture->finish(session, kOutputRate);

  JobWaveEncode job;
  job.Data = NativeBuffer<std::int32_t>(1, Allocator::Persistent);
  job.Stream = NativeBuffer<std::uint8_t>(stream->size(), Allocator::Persistent);
  std::ranges::copy(stream->bytes(), job.Stream.data());
  job.Path = JobWaveEncode::EncodeAscii(file, Allocator::Persistent);
  job.SampleRate = rate;
  Job<void> running = JobWaveEncode::Schedule(world.jobs(), job);
  ResultGuard guard{&job, &running};

  while (!running.done())
    co_await nextFrame();
  writer.reset();
  stream.reset();
  bool ok = job.Data[0] == 1;
  if (ok) {
    if (AudioRecorder* recorder = self.get())
      recorder->OnReplayAsync(file).detach();
    else
      ShareFile(world, file).detach();
  }
  job.Data.free();
  if (written)
    written(file, ok);
}

Task<> AudioRecorder::OnReplayAsync(std::string path) {
  return ShareFile(world(), std::move(path));
}

Task<> AudioRecorder::ShareFile(World& world, std::string path) {
  // Named, not a temporary inside the co_await: g++ mishandles temporaries that live across a
  // suspension.
  ShareRequest request;
  request.media = std::move(path);
  Task<bool> shared = Sharing::Of(world).share(std::move(request));
  (void)co_await shared;
}

void AudioRecorder::registerType() {
  ComponentTypes::add<AudioRecorder>("AudioRecorder")
      .field("MOutputDir", &AudioRecorder::MOutputDir);
}

} // namespace kalimba
