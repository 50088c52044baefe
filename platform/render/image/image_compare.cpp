/*
 * Compares two pictures pixel by pixel in one pass, tracking the largest difference and the share
 * of pixels over the threshold.
 */
#include "platform/render/image/image_compare.h"

#include <algorithm>
#include <cstdlib>

namespace kalimba {

ImageDifference compareImages(const Image& a, const Image& b, int threshold) {
  if (a.width != b.width || a.height != b.height || a.rgba.size() != a.byteSize() ||
      b.rgba.size() != b.byteSize())
    return {1.0, 255, false};
  const std::size_t pixels = a.byteSize() / 4;
  // Two empty pictures count as equal; this also avoids dividing by zero below.
  if (pixels == 0)
    return {};
  ImageDifference difference;
  std::size_t over = 0;
  for (std::size_t i = 0; i < a.rgba.size(); i += 4) {
    int delta = 0;
    for (std::size_t c = 0; c < 4; ++c)
      delta = std::max(delta, std::abs(int{a.rgba[i + c]} - int{b.rgba[i + c]}));
    difference.maxDelta = std::max(difference.maxDelta, delta);
    // Channel differences 0, 9, 2, 0 give 9, over a threshold of 8; exactly 8 is not.
    if (delta > threshold)
      ++over;
  }
  difference.fractionOver = static_cast<double>(over) / static_cast<double>(pixels);
  return difference;
}

} // namespace kalimba
