#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace kalimba {

// An 8-bit RGBA picture in memory, rows top-down (row 0 is the top), 4 bytes per pixel, no
// padding between rows. Colour is not premultiplied by alpha.
struct Image {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> rgba;

  // Sets the size; the pixels are then unspecified. Keeps the storage it has when that is large
  // enough, so a picture read every frame allocates only the first time.
  void resize(int newWidth, int newHeight) {
    width = newWidth;
    height = newHeight;
    rgba.resize(byteSize());
  }
  std::size_t byteSize() const {
    return static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4;
  }
  // The pixel's 4 bytes (R, G, B, A); x from the left, y from the top, both in range.
  std::uint8_t* pixel(int x, int y) { return rgba.data() + offset(x, y); }
  const std::uint8_t* pixel(int x, int y) const { return rgba.data() + offset(x, y); }

private:
  std::size_t offset(int x, int y) const {
    return (static_cast<std::size_t>(y) * static_cast<std::size_t>(width) +
            static_cast<std::size_t>(x)) *
           4;
  }
};

} // namespace kalimba
