// The browser build has no FFmpeg: a take is read back only as the WAV file the audio recorder
// writes there (16-bit PCM), for its length and for playing it. Anything else says it is not
// read in the browser, and the recordings screen shows that as the take's failure.
#include <cstdint>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <string_view>

#include "platform/video/media_file.h"

namespace kalimba {

namespace {

struct Wave {
  int rate = 0;
  int channels = 0;
  std::string_view data; // the samples, 16-bit little-endian, interleaved
};

std::uint32_t le(std::string_view bytes, std::size_t at, int size) {
  std::uint32_t value = 0;
  for (int i = size - 1; i >= 0; --i)
    value = value << 8 | static_cast<unsigned char>(bytes[at + static_cast<std::size_t>(i)]);
  return value;
}

[[noreturn]] void refuse(const std::filesystem::path& file, const std::string& why) {
  throw std::runtime_error(file.string() + ": " + why);
}

std::string readAll(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in)
    refuse(file, "cannot be opened");
  return {std::istreambuf_iterator<char>(in), {}};
}

// The chunks of a RIFF WAVE file, each checked against the file's length.
Wave parse(const std::filesystem::path& file, std::string_view bytes) {
  if (bytes.size() < 12 || bytes.substr(0, 4) != "RIFF" || bytes.substr(8, 4) != "WAVE")
    refuse(file, "recordings other than WAV files are not read back in the browser");
  Wave wave;
  bool format = false;
  for (std::size_t at = 12; at + 8 <= bytes.size();) {
    const std::string_view id = bytes.substr(at, 4);
    const std::uint32_t size = le(bytes, at + 4, 4);
    const std::size_t body = at + 8;
    if (size > bytes.size() - body)
      refuse(file, "a chunk runs past the end of the file");
    if (id == "fmt ") {
      if (size < 16 || le(bytes, body, 2) != 1 || le(bytes, body + 14, 2) != 16)
        refuse(file, "not 16-bit PCM sound");
      wave.channels = static_cast<int>(le(bytes, body + 2, 2));
      wave.rate = static_cast<int>(le(bytes, body + 4, 4));
      if (wave.channels < 1 || wave.rate < 1)
        refuse(file, "no channels or no sample rate");
      format = true;
    } else if (id == "data") {
      if (!format)
        refuse(file, "its sound comes before its format");
      wave.data = bytes.substr(body, size);
      return wave;
    }
    at = body + size + (size & 1);
  }
  refuse(file, "no sound in the file");
}

} // namespace

double MediaFile::seconds(const std::filesystem::path& file) {
  const std::string bytes = readAll(file);
  const Wave wave = parse(file, bytes);
  return static_cast<double>(wave.data.size() / 2 / static_cast<std::size_t>(wave.channels)) /
         wave.rate;
}

MediaFile::Sound MediaFile::sound(const std::filesystem::path& file) {
  const std::string bytes = readAll(file);
  const Wave wave = parse(file, bytes);
  Sound sound;
  sound.rate = wave.rate;
  sound.channels = wave.channels >= 2 ? 2 : 1;
  const auto channels = static_cast<std::size_t>(wave.channels);
  const std::size_t frames = wave.data.size() / 2 / channels;
  sound.samples.reserve(frames * static_cast<std::size_t>(sound.channels));
  for (std::size_t f = 0; f < frames; ++f)
    for (std::size_t c = 0; c < static_cast<std::size_t>(sound.channels); ++c) {
      const auto value = static_cast<std::int16_t>(le(wave.data, (f * channels + c) * 2, 2));
      sound.samples.push_back(static_cast<float>(value) / 32768.0f);
    }
  return sound;
}

} // namespace kalimba
