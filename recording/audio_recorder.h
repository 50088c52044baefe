#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>

#include "platform/io/little_endian_writer.h"
#include "platform/io/memory_write_stream.h"
#include "platform/scene/handle.h"
#include "platform/scene/routine.h"
#include "recording/abstract_recorder.h"
#include "recording/audio_capture.h"
#include "recording/data_path.h"
#include "recording/job_wave_encode.h"

namespace kalimba {

// Records the mix of the object it sits on (on the listener's object: everything the app plays)
// as a 16-bit stereo WAV file "recording_<local time>.wav" in its output folder, written by a
// worker job and then offered through the share sheet.
//
// The samples reach the main thread through an AudioCapture. After a stop, the hand-over of the
// file waits until the audio thread has left any block that began before the stop, usually
// within the same frame and at most a frame later; it then copies the samples, writes the file
// on a worker and shares it. The hand-over runs on the world's app-lifetime routines, so a
// recorder destroyed meanwhile still gets its file written, its buffers freed and its file
// shared.
class AudioRecorder : public AbstractRecorder {
public:
  // Declares the type and its fields to the scene-file and clone tables; registerRecordingTypes()
  // calls it once.
  static void registerType();

  DataPath MOutputDir;

  bool BeginRecording() override;
  void EndRecording() override;

  // Called on the audio thread for every block of the mix; appends the block while recording.
  // Never allocates, locks or waits.
  bool hasAudioFilter() const override { return true; }
  void onAudioFilter(std::span<float> samples, int channels, int sampleRate) override;

  // The file of the running (or last) recording.
  const std::string& outPath() const { return _outPath; }

  // The most sample bytes one recording keeps: the largest size the WAV header can state.
  // Settable so a test can reach it.
  void setDataSizeLimit(std::uint64_t bytes) { sizeLimit_ = bytes; }
  // Names the next recording's file instead of the local time (hosts writing to a path they
  // were given). Used by one recording only.
  void setFileName(std::string name) { fileName_ = std::move(name); }
  // Called on the main thread when a recording's file has been written (true) or failed (false),
  // before it is shared. Carried by each hand-over, so it is called even after the recorder has
  // gone.
  using Written = std::function<void(const std::string& path, bool written)>;
  void setWrittenCallback(Written written) { written_ = std::move(written); }

protected:
  // Offers the file through the share sheet; the outcome is not used and the file stays.
  Task<> OnReplayAsync(std::string path) override;
  // Collects the appended samples once per frame, so the ring never fills.
  void onFrame() override;

private:
  Routine Release(std::string file);
  static Routine ReleaseSteps(World& world, Handle<AudioRecorder> self,
                              std::shared_ptr<AudioCapture> capture, AudioCapture::Ticket ticket,
                              AudioCapture::Session session,
                              std::shared_ptr<MemoryWriteStream> stream,
                              std::shared_ptr<LittleEndianWriter> writer, std::string file,
                              Written written);
  static Task<> ShareFile(World& world, std::string path);

  std::shared_ptr<MemoryWriteStream> _outputStream;
  std::shared_ptr<LittleEndianWriter> _outputWriter;
  std::string _outPath;

  std::shared_ptr<AudioCapture> capture_ = std::make_shared<AudioCapture>();
  AudioCapture::Session session_ = 0;
  std::uint64_t sizeLimit_ = JobWaveEncode::kMaxDataSize;
  std::optional<std::string> fileName_;
  Written written_;
};

} // namespace kalimba
