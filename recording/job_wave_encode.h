#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "platform/async/job_system.h"
#include "platform/async/native_buffer.h"

namespace kalimba {

// Writes one recording as a 16-bit stereo PCM WAV file on a worker thread. It touches only its
// buffers, its own file image and the file.
struct JobWaveEncode {
  // The largest data size the 32-bit RIFF size can state (36 + size), in whole 4-byte frames.
  static constexpr std::uint64_t kMaxDataSize = (0xffffffffull - 36) / 4 * 4;

  NativeBuffer<std::int32_t> Data;   // result: 1 once written, 0 after a failure
  NativeBuffer<std::uint8_t> Stream; // the sample bytes
  NativeBuffer<std::uint8_t> Path;   // the file's full path, one ASCII byte per character
  // The rate the samples were mixed at, which the header states so the file plays at pitch.
  std::int32_t SampleRate = 48000;

  // Worker thread. A failure is written to the error log and leaves Data[0] at 0.
  void Execute() const;

  // Runs the job on the job system; Stream and Path are freed on the worker once it has run.
  // Data stays for the caller to read and free.
  static Job<void> Schedule(JobSystem& jobs, JobWaveEncode job);

  // The path as ASCII: each character outside it becomes '?'.
  static NativeBuffer<std::uint8_t> EncodeAscii(std::string_view path, Allocator allocator);
  // The 44-byte header for `dataSize` bytes of samples at `sampleRate`.
  static std::vector<std::uint8_t> Header(std::uint32_t dataSize, std::int32_t sampleRate);
};

} // namespace kalimba
