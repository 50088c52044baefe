#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "platform/async/job_system.h"
#include "platform/async/native_buffer.h"
#include "platform/data/file_ops.h"

namespace kalimba {

// Writes one recording as a 16-bit stereo PCM WAV file on a worker thread. It touches only its
// buffers and the file. The file appears under its name only once it is whole: it is written
// beside it under a temporary name, synced and renamed; a failed write removes the temporary
// file and leaves whatever was at the path before.
struct JobWaveEncode {
  // The largest data size the 32-bit RIFF size can state (36 + size), in whole 4-byte frames.
  static constexpr std::uint64_t kMaxDataSize = (0xffffffffull - 36) / 4 * 4;

  // [0] the result: 1 once written, 0 after a failure. [1] the n of numberedPath(Path, n):
  // the first to try when a file must not be replaced, then the one written.
  NativeBuffer<std::int32_t> Data;
  NativeBuffer<std::uint8_t> Stream; // the sample bytes
  NativeBuffer<std::uint8_t> Path;   // the file's full path, its bytes as given (UTF-8)
  // The rate the samples were mixed at, which the header states so the file plays at pitch.
  std::int32_t SampleRate = 48000;
  // A file already at the path is replaced (a path the user gave) or kept (a generated name).
  Existing WhenTaken = Existing::Keep;
  FileOps* Files = &FileOps::system();

  // Worker thread. A failure is written to the error log and leaves Data[0] at 0.
  void Execute() const;

  // Runs the job on the job system; Stream and Path are freed on the worker once it has run.
  // Data stays for the caller to read and free.
  static Job<void> Schedule(JobSystem& jobs, JobWaveEncode job);

  // The path's bytes, unchanged: the file system takes them as they are.
  static NativeBuffer<std::uint8_t> EncodePath(std::string_view path, Allocator allocator);
  // The 44-byte header for `dataSize` bytes of samples at `sampleRate`.
  static std::vector<std::uint8_t> Header(std::uint32_t dataSize, std::int32_t sampleRate);
};

} // namespace kalimba
