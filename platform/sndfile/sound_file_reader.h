#pragma once

#include <filesystem>
#include <span>

#include "platform/audio/sample_bank.h"

namespace kalimba {

// The sample files of a folder voice (WAV, FLAC, ...) through libsndfile: mono samples at the
// file's own rate, channels averaged. Throws std::runtime_error naming the file. The reader
// SampleBank::Load takes for a folder; another host brings its own.
SampleZone readSoundFile(const std::filesystem::path& path);

// The same for a sound held in memory, such as a soundfont's Ogg Vorbis compressed sample: the
// decoder SampleBank::Load takes for those. Throws std::runtime_error saying what is wrong.
SampleZone decodeSoundData(std::span<const unsigned char> bytes);

} // namespace kalimba
