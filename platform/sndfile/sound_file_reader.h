#pragma once

#include <filesystem>

#include "platform/audio/sample_bank.h"

namespace kalimba {

// The sample files of a folder voice (WAV, FLAC, ...) through libsndfile: mono samples at the
// file's own rate, channels averaged. Throws std::runtime_error naming the file. The reader
// SampleBank::Load takes for a folder; another host brings its own.
SampleZone readSoundFile(const std::filesystem::path& path);

} // namespace kalimba
