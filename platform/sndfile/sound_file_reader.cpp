#include "platform/sndfile/sound_file_reader.h"

#include <sndfile.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace kalimba {

SampleZone readSoundFile(const std::filesystem::path& path) {
  SF_INFO info{};
  SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
  if (!file)
    throw std::runtime_error(path.string() + ": " + sf_strerror(nullptr));
  std::vector<float> frames(static_cast<size_t>(info.frames) * info.channels);
  sf_count_t got = sf_readf_float(file, frames.data(), info.frames);
  sf_close(file);
  if (got <= 0 || info.channels <= 0)
    throw std::runtime_error(path.string() + ": no samples");
  SampleZone z;
  z.rate = info.samplerate;
  z.samples.resize(static_cast<size_t>(got));
  for (size_t i = 0; i < z.samples.size(); ++i) {
    float sum = 0.0f;
    for (int c = 0; c < info.channels; ++c)
      sum += frames[i * info.channels + c];
    z.samples[i] = sum / static_cast<float>(info.channels);
  }
  return z;
}

} // namespace kalimba
