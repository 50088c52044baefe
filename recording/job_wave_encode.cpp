/*
 * Writes a recording's sample bytes to disk as a WAV file on a worker thread. Schedule copies the
 * job struct into the task, which runs Execute and then frees Stream and Path. The outcome goes
 * back through Data, so its owner must not free that buffer before the job is done.
 */
#include "recording/job_wave_encode.h"

#include <algorithm>
#include <exception>
#include <stdexcept>
#include <string>

#include "platform/core/log.h"
#include "platform/io/little_endian_writer.h"

namespace kalimba {

namespace {

void writeHeader(LittleEndianWriter& out, std::uint32_t dataSize, std::int32_t sampleRate) {
  constexpr std::uint16_t kChannels = 2;
  constexpr std::uint16_t kBlockAlign = 4;
  out.writeText("RIFF");
  // This size leaves out the 8 bytes of the tag and the field itself: 44 - 8 = 36, plus the
  // samples.
  out.writeUInt32(36 + dataSize);
  out.writeText("WAVE");
  out.writeText("fmt ");
  out.writeUInt32(16);
  out.writeUInt16(1); // PCM
  out.writeUInt16(kChannels);
  out.writeUInt32(static_cast<std::uint32_t>(sampleRate));
  // Bytes per second: 48000 frames of 4 bytes give 192000.
  out.writeUInt32(static_cast<std::uint32_t>(sampleRate) * kBlockAlign);
  out.writeUInt16(kBlockAlign);
  out.writeUInt16(16);
  out.writeText("data");
  out.writeUInt32(dataSize);
}

} // namespace

std::vector<std::uint8_t> JobWaveEncode::Header(std::uint32_t dataSize, std::int32_t sampleRate) {
  MemoryWriteStream stream;
  LittleEndianWriter out(stream);
  writeHeader(out, dataSize, sampleRate);
  return {stream.bytes().begin(), stream.bytes().end()};
}

void JobWaveEncode::Execute() const {
  std::string path(Path.span().begin(), Path.span().end());
  try {
    std::size_t n = Stream.length();
    // Tested on the full-width size, before the cast below could cut it to 32 bits.
    if (n > kMaxDataSize)
      throw std::length_error("recording too large for a WAV file: " + std::to_string(n) +
                              " bytes");
    const std::vector<std::uint8_t> header = Header(static_cast<std::uint32_t>(n), SampleRate);
    const std::string_view pieces[] = {
        {reinterpret_cast<const char*>(header.data()), header.size()},
        {reinterpret_cast<const char*>(Stream.data()), n}};
    // If this throws, Data[1] keeps the first number to try, and the error line names that path.
    Data[1] = writeFileAtomically(path, pieces, WhenTaken, *Files, Data[1]);
    Data[0] = 1;
  } catch (const std::exception& e) {
    Data[0] = 0;
    Log::error("Recording not saved to " + numberedPath(path, Data[1]).string() + ": " + e.what());
  }
}

Job<void> JobWaveEncode::Schedule(JobSystem& jobs, JobWaveEncode job) {
  return jobs.schedule([job]() mutable {
    job.Execute();
    job.Stream.free();
    job.Path.free();
  });
}

NativeBuffer<std::uint8_t> JobWaveEncode::EncodePath(std::string_view path, Allocator allocator) {
  NativeBuffer<std::uint8_t> out(path.size(), allocator);
  std::copy(path.begin(), path.end(), out.data());
  return out;
}

} // namespace kalimba
