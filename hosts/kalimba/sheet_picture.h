#pragma once

#include <filesystem>

namespace kalimba {
struct TabSheet;
}

namespace kalimba::host {

// The largest side of a sheet's picture, in pixels.
inline constexpr int kLargestSheetPicture = 4096;

// Draws a tab sheet into a PNG file through the renderer, headless: the page, its columns and
// tines, the chords' lines and the note heads with their numbers, the title. Throws
// std::runtime_error with one line when the sheet is larger than kLargestSheetPicture, no
// headless OpenGL context can be made or the file cannot be written.
void DrawTabSheetPng(const TabSheet& sheet, const std::filesystem::path& path);

} // namespace kalimba::host
