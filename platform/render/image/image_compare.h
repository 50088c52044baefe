#pragma once

#include "platform/render/image/image.h"

namespace kalimba {

// How far two pictures are apart, for comparing a rendering with a golden picture.
struct ImageDifference {
  double fractionOver = 0; // share of pixels whose difference exceeds the threshold
  int maxDelta = 0;        // the largest difference of any pixel, 0..255
  bool sameSize = true;    // false: nothing else was compared (fractionOver 1, maxDelta 255)
};

// A pixel's difference is the largest difference of its four channels (alpha included).
ImageDifference compareImages(const Image& a, const Image& b, int threshold = 8);

} // namespace kalimba
