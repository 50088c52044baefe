/*
 * Turns an encoded sound, from a path or from bytes in memory, into one mono SampleZone through
 * libsndfile. The two public functions differ only in how they open the sound and word their
 * errors. Both hand the open handle to readAll, which closes it on every return path and reports
 * failure as text, and they throw that text as an exception. For bytes in memory, MemoryFile
 * supplies the callbacks through which libsndfile reads.
 */
#include "platform/sndfile/sound_file_reader.h"

#include <sndfile.h>

#include <algorithm>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

namespace kalimba {

namespace {

// Longer than any note a voice plays, so a stream claiming more is refused, not allocated.
constexpr sf_count_t kMaxFrames = sf_count_t{1} << 24;

// Reads to the end in blocks rather than trusting the frame count the header claims; channels
// averaged. Closes the file. An empty message when all went well.
std::string readAll(SNDFILE* file, const SF_INFO& info, SampleZone& z) {
  if (info.channels <= 0 || info.samplerate <= 0) {
    sf_close(file);
    return "no samples";
  }
  constexpr sf_count_t kBlock = 4096;
  std::vector<float> block(static_cast<size_t>(kBlock) * info.channels);
  std::string why;
  for (;;) {
    const sf_count_t got = sf_readf_float(file, block.data(), kBlock);
    if (got <= 0)
      break;
    // Samples are mono here, so their count is the frame count. Exactly 16777216 frames still
    // pass; the check comes before the block is appended.
    if (static_cast<sf_count_t>(z.samples.size()) + got > kMaxFrames) {
      why = "longer than " + std::to_string(kMaxFrames) + " frames";
      break;
    }
    // Frames are interleaved: in stereo, frame 3 is block[6] and block[7], and their mean is
    // stored.
    for (sf_count_t i = 0; i < got; ++i) {
      float sum = 0.0f;
      for (int c = 0; c < info.channels; ++c)
        sum += block[static_cast<size_t>(i * info.channels + c)];
      z.samples.push_back(sum / static_cast<float>(info.channels));
    }
  }
  // A read that fails also ends the loop, so the error is asked for here, while the handle is
  // still open.
  if (why.empty() && sf_error(file) != SF_ERR_NO_ERROR)
    why = sf_strerror(file);
  sf_close(file);
  if (why.empty() && z.samples.empty())
    why = "no samples";
  z.rate = info.samplerate;
  return why;
}

// libsndfile's virtual I/O over a span, read only.
struct MemoryFile {
  std::span<const unsigned char> bytes;
  sf_count_t at = 0;

  static MemoryFile& of(void* self) { return *static_cast<MemoryFile*>(self); }
  static sf_count_t length(void* self) { return static_cast<sf_count_t>(of(self).bytes.size()); }
  static sf_count_t seek(sf_count_t offset, int whence, void* self) {
    MemoryFile& m = of(self);
    // Any other whence counts from the start. The clamp keeps `at` within 0 and the length, which
    // read relies on.
    const sf_count_t base = whence == SEEK_CUR ? m.at : whence == SEEK_END ? length(self) : 0;
    m.at = std::clamp<sf_count_t>(base + offset, 0, length(self));
    return m.at;
  }
  static sf_count_t read(void* out, sf_count_t count, void* self) {
    MemoryFile& m = of(self);
    // With 10 bytes left, a request for 64 copies 10 and returns 10; at the end it returns 0.
    const sf_count_t n = std::clamp<sf_count_t>(count, 0, length(self) - m.at);
    std::memcpy(out, m.bytes.data() + m.at, static_cast<size_t>(n));
    m.at += n;
    return n;
  }
  static sf_count_t write(const void*, sf_count_t, void*) { return 0; }
  static sf_count_t tell(void* self) { return of(self).at; }
};

} // namespace

SampleZone readSoundFile(const std::filesystem::path& path) {
  SF_INFO info{};
  SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
  // Without a handle, sf_strerror(nullptr) gives the reason for the failed open.
  if (!file)
    throw std::runtime_error(path.string() + ": " + sf_strerror(nullptr));
  SampleZone z;
  if (const std::string why = readAll(file, info, z); !why.empty())
    throw std::runtime_error(path.string() + ": " + why);
  return z;
}

SampleZone decodeSoundData(std::span<const unsigned char> bytes) {
  SF_VIRTUAL_IO io{&MemoryFile::length, &MemoryFile::seek, &MemoryFile::read, &MemoryFile::write,
                   &MemoryFile::tell};
  // The handle keeps a pointer to this local, so it must be closed before this function returns;
  // readAll does that.
  MemoryFile memory{bytes};
  SF_INFO info{};
  SNDFILE* file = sf_open_virtual(&io, SFM_READ, &info, &memory);
  if (!file)
    throw std::runtime_error(sf_strerror(nullptr));
  SampleZone z;
  if (const std::string why = readAll(file, info, z); !why.empty())
    throw std::runtime_error(why);
  return z;
}

} // namespace kalimba
