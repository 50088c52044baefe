#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>

#include "platform/audio/mix_filter.h"
#include "platform/scene/handle.h"
#include "platform/scene/routine.h"
#include "recording/abstract_recorder.h"
#include "recording/audio_capture.h"
#include "recording/data_path.h"
#include "recording/job_wave_encode.h"

namespace kalimba {

// Records the mix of the object it sits on (on the listener's object: everything the app plays)
// as a 16-bit stereo WAV file "recording_<local time>.wav" in its output folder, written by a
// worker job and then offered through the share sheet. A generated name never replaces a file:
// a taken one gets a number ("recording_<local time>_1.wav"). A recording that cannot reach a
// file (no output folder, a folder that cannot be made, a path the file system cannot hold)
// does not start, with one error line saying why.
//
// The samples reach the main thread through an AudioCapture. After a stop, the hand-over of the
// file waits until the audio thread has left any block that began before the stop, usually
// within the same frame and at most a frame later; it then copies the samples, writes the file
// on a worker and shares it. The hand-over runs on the world's app-lifetime routines, so a
// recorder destroyed meanwhile still gets its file written, its buffers freed and its file
// shared. A main thread that stalls for longer than the capture ring holds loses sound; the
// recording is then still written, but reported as damaged: one error line, a note on the
// share request and in the result. A recording whose samples no longer fit in memory ends at
// once, its samples freed, and is reported as not written, with one error line.
class AudioRecorder : public AbstractRecorder, public MixFilter {
public:
  // Declares the type and its fields to the scene-file and clone tables; registerRecordingTypes()
  // calls it once.
  static void registerType();

  DataPath MOutputDir;

  bool BeginRecording() override;
  // Starts like BeginRecording, but a refused start writes no line: it only sets startError(),
  // for a caller that reports the failure itself.
  bool tryBeginRecording();
  void EndRecording() override;

  // Called on the audio thread for every block of the mix; appends the block while recording.
  // Never allocates, locks or waits.
  void filterOnAudioThread(std::span<float> samples, int channels, int sampleRate) override;

  // The file of the running (or last) recording.
  const std::string& outPath() const { return _outPath; }

  // The most sample bytes one recording keeps: the largest size the WAV header can state.
  // Settable so a test can reach it.
  void setDataSizeLimit(std::uint64_t bytes) { sizeLimit_ = bytes; }
  // Names the next recording's file instead of the local time (hosts writing to a path they
  // were given). Used by one recording only; its file replaces one already at that path, once
  // it is whole.
  void setFileName(std::string name) { fileName_ = std::move(name); }

  // How a recording ended, on the main thread before it is shared.
  struct Result {
    std::string path;       // the file (a generated name may have gained a number)
    bool written = false;   // the file is on disk, whole
    std::uint64_t lost = 0; // samples the audio thread found no room for: gaps in the sound
    bool damaged() const { return lost != 0; }
  };
  // Called once for every recording that started. Carried by each hand-over, so it is called
  // even after the recorder has gone. A host exits with failure unless written && !damaged().
  using Finished = std::function<void(const Result& result)>;
  void setFinishedCallback(Finished finished) { finished_ = std::move(finished); }
  // The same with a flag that is true only for a whole file written without gaps.
  using Written = std::function<void(const std::string& path, bool written)>;
  void setWrittenCallback(Written written);

  // The error line of the last start that was refused; empty after a start that succeeded.
  const std::string& startError() const { return startError_; }

  // For tests, before the first block is mixed: the capture ring's size in 16-bit values, and
  // the file operations the writing job uses.
  void setCaptureCapacity(std::size_t values);
  // For tests: see AudioCapture::setGrowHook.
  void setCaptureGrowHook(AudioCapture::GrowHook hook) { capture_->setGrowHook(std::move(hook)); }
  void setFileOps(FileOps& files) { files_ = &files; }

protected:
  // Offers the file through the share sheet; the outcome is not used and the file stays.
  Task<> OnReplayAsync(std::string path) override;
  // Collects the appended samples once per frame, so the ring never fills.
  void onFrame() override;

private:
  // What a hand-over needs besides the samples.
  struct Handover {
    std::string file; // the recording's path
    std::string base; // the generated name before its number, and the number
    int number = 0;
    Existing whenTaken = Existing::Keep;
    FileOps* files = nullptr;
    Finished finished;
    // Counts the hand-over among the world's RecordingHandovers until it is over.
    std::shared_ptr<void> hold;
  };
  bool Begin(bool logRefusal);
  // Where the next recording's file goes; the reason when it cannot go anywhere.
  std::optional<std::string> PrepareOutPath(std::string name, bool generated);
  Routine Release(std::string file);
  static Routine ReleaseSteps(World& world, Handle<AudioRecorder> self,
                              std::shared_ptr<AudioCapture> capture, AudioCapture::Ticket ticket,
                              AudioCapture::Session session, Handover handover);
  static Task<> ShareFile(World& world, std::string path, std::string note = {});

  std::string _outPath;

  std::shared_ptr<AudioCapture> capture_ = std::make_shared<AudioCapture>();
  AudioCapture::Session session_ = 0;
  std::uint64_t sizeLimit_ = JobWaveEncode::kMaxDataSize;
  std::optional<std::string> fileName_;
  // Of the running recording: whether its file may replace one, the name before its number.
  Existing whenTaken_ = Existing::Keep;
  std::string outBase_;
  int outNumber_ = 0;
  FileOps* files_ = &FileOps::system();
  Finished finished_;
  std::string startError_;
};

} // namespace kalimba
