#include "recording/job_wave_encode.h"

#include <exception>
#include <stdexcept>
#include <string>

#include "platform/data/file_ops.h"
#include "platform/io/little_endian_writer.h"
#include "platform/core/log.h"

namespace kalimba {

namespace {

void writeHeader(LittleEndianWriter& out, std::uint32_t dataSize, std::int32_t sampleRate) {
  constexpr std::uint16_t kChannels = 2;
  constexpr std::uint16_t kBlockAlign = 4;
  out.writeText("RIFF");
  out.writeUInt32(36 + dataSize);
  out.writeText("WAVE");
  out.writeText("fmt ");
  out.writeUInt32(16);
  out.writeUInt16(1); // PCM
  out.writeUInt16(kChannels);
  out.writeUInt32(static_cast<std::uint32_t>(sampleRate));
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
  try {
    std::size_t n = Stream.length();
    if (n > kMaxDataSize)
      throw std::length_error("recording too large for a WAV file: " + std::to_string(n) +
                              " bytes");
    MemoryWriteStream image;
    image.reserve(44 + n);
    LittleEndianWriter out(image);
    writeHeader(out, static_cast<std::uint32_t>(n), SampleRate);
    out.writeBytes(Stream.span());

    std::string path(Path.span().begin(), Path.span().end());
    auto file = FileOps::system().create(path);
    auto bytes = image.bytes();
    file->write(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
    file->close();
    Data[0] = 1;
  } catch (const std::exception& e) {
    Data[0] = 0;
    Log::error(e.what());
  }
}

Job<void> JobWaveEncode::Schedule(JobSystem& jobs, JobWaveEncode job) {
  return jobs.schedule([job]() mutable {
    job.Execute();
    job.Stream.free();
    job.Path.free();
  });
}

NativeBuffer<std::uint8_t> JobWaveEncode::EncodeAscii(std::string_view path, Allocator allocator) {
  // One byte per character of the UTF-8 text: continuation bytes belong to the character
  // before them.
  std::size_t characters = 0;
  for (char c : path)
    if ((static_cast<unsigned char>(c) & 0xc0u) != 0x80u)
      ++characters;
  NativeBuffer<std::uint8_t> out(characters, allocator);
  std::size_t i = 0;
  for (char c : path) {
    auto b = static_cast<unsigned char>(c);
    if ((b & 0xc0u) == 0x80u)
      continue;
    out[i++] = b < 0x80u ? b : static_cast<std::uint8_t>('?');
  }
  return out;
}

} // namespace kalimba
