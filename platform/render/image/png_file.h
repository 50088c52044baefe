#pragma once

#include <cstdint>
#include <filesystem>
#include <vector>

#include "platform/render/image/image.h"

namespace kalimba {

// Encodes `image` as an 8-bit RGBA PNG into `out` (replacing what it held). Throws
// std::runtime_error for an empty image or one whose pixel bytes do not match its size.
void encodePng(const Image& image, std::vector<std::uint8_t>& out);

// Writes `image` as an 8-bit RGBA PNG. The file appears whole or not at all (a temporary file
// beside it, synced, renamed over it); only a regular file is replaced. Throws std::runtime_error
// naming the path and why.
void writePng(const std::filesystem::path& path, const Image& image);

// Reads any PNG (grey, palette, 16-bit, with or without alpha) as 8-bit RGBA. Throws
// std::runtime_error naming the path and why.
Image readPng(const std::filesystem::path& path);

} // namespace kalimba
