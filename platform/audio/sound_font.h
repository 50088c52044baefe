#pragma once

#include <string>
#include <vector>

#include "platform/audio/sample_bank.h"

namespace kalimba {

// Reads the zones of one preset from a soundfont file's RIFF chunks: key ranges, root keys,
// tuning, loops, the held-note volume envelope and the 16-bit (or 24-bit) samples they point at,
// or, in a version 3 file, the compressed samples, handed to a decoder.
class SoundFont {
public:
  struct Preset {
    std::string name;
    int bank = 0;
    int program = 0;
  };

  // Throws std::runtime_error naming `path` and the fault. Without a decoder, a file whose
  // samples are compressed is refused.
  explicit SoundFont(const std::string& path, SampleBank::SoundDataDecoder decode = {});

  const std::vector<Preset>& presets() const { return presets_; }

  // `preset` is a preset's name (any case), its program number, or empty for the first preset by
  // bank and program. Throws std::runtime_error when no preset matches.
  std::vector<SampleZone> zones(const std::string& preset) const;

private:
  struct Generators;
  // The sample points of the sample header `sh` into `z`; throw naming the file and sample.
  void readPcm(const unsigned char* sh, SampleZone& z) const;
  void readCompressed(const unsigned char* sh, SampleZone& z) const;
  std::string path_;
  std::vector<Preset> presets_;
  std::vector<unsigned char> phdr_, pbag_, pgen_, inst_, ibag_, igen_, shdr_;
  // The file's bytes; samples are converted only for the zones asked for.
  std::vector<unsigned char> file_;
  size_t smplAt_ = 0, smplSize_ = 0, sampleCount_ = 0, sm24At_ = 0;
  bool wide_ = false;
  bool compressed_ = false; // a version 3 file
  SampleBank::SoundDataDecoder decode_;
};

} // namespace kalimba
