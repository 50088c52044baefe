// What the picture of a frame must show where its layout file (kalimba-app --layout-at) says
// things were drawn: each fault found, in words naming the element or tine.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "platform/render/image/image.h"
#include "tests/hosts/app/layout_check.h"

namespace kalimba::testing {

// The pixel at (x, y) from the top left, as 0xRRGGBB; clamped to the picture.
inline std::uint32_t pixelAt(const Image& picture, float x, float y) {
  const int px = std::clamp(static_cast<int>(x), 0, picture.width - 1);
  const int py = std::clamp(static_cast<int>(y), 0, picture.height - 1);
  const std::uint8_t* c = picture.pixel(px, py);
  return static_cast<std::uint32_t>(c[0]) << 16 | static_cast<std::uint32_t>(c[1]) << 8 | c[2];
}

// The largest difference of one channel between two colours.
inline int colourDistance(std::uint32_t a, std::uint32_t b) {
  int most = 0;
  for (int shift = 0; shift < 24; shift += 8)
    most = std::max(
        most, std::abs(static_cast<int>(a >> shift & 0xff) - static_cast<int>(b >> shift & 0xff)));
  return most;
}

// Whether any pixel of `r` differs from `background` by more than 40 steps in a channel.
inline bool inkIn(const Image& picture, const Rect& r, std::uint32_t background) {
  for (float y = r.y; y < r.yMax(); y += 1)
    for (float x = r.x; x < r.xMax(); x += 1)
      if (colourDistance(pixelAt(picture, x, y), background) > 40)
        return true;
  return false;
}

// Each button and input has a face of one colour to its corners, each text has ink on what is
// behind it, and each tine is steel (grey, not the wood or the window's background) at the
// middle of its rectangle. Tines under a modal screen are not looked at.
inline std::vector<std::string> pictureFaults(const nlohmann::json& file, const Image& picture) {
  std::vector<std::string> faults;
  const Rect window{0, 0, file["window"]["width"].get<float>(),
                    file["window"]["height"].get<float>()};
  if (picture.width != static_cast<int>(window.width) ||
      picture.height != static_cast<int>(window.height))
    return {fmt::format("the picture is {} x {}", picture.width, picture.height)};
  // What a modal screen (an interactive element over the whole window) covers is drawn dimmed
  // or hidden: only the modal's own elements, after it, are looked at.
  const auto& elements = file["elements"];
  std::size_t first = 0;
  for (std::size_t i = 0; i < elements.size(); ++i)
    if (elements[i]["interactive"] == true && layoutInside(window, layoutRect(elements[i]["rect"])))
      first = i + 1;
  for (std::size_t i = first; i < elements.size(); ++i) {
    const auto& e = elements[i];
    const std::string name = e["name"].get<std::string>();
    const Rect r = layoutRect(e["rect"]);
    const bool control = e["kind"] == "button" || e["kind"] == "input";
    if (control && r.width >= 8 && r.height >= 8) {
      const std::uint32_t corner = pixelAt(picture, r.x + 2, r.y + 2);
      const std::uint32_t others[] = {pixelAt(picture, r.xMax() - 3, r.y + 2),
                                      pixelAt(picture, r.x + 2, r.yMax() - 3),
                                      pixelAt(picture, r.xMax() - 3, r.yMax() - 3)};
      for (const std::uint32_t c : others)
        if (colourDistance(c, corner) > 12) {
          faults.push_back(
              fmt::format("{}: no face of one colour ({:06x}, {:06x})", name, corner, c));
          break;
        }
    }
    const Rect ink = layoutRect(e["textRect"]);
    if (ink.width >= 4 && ink.height >= 4 &&
        !inkIn(picture, ink, pixelAt(picture, r.x + 2, r.y + 2)))
      faults.push_back(
          fmt::format("{}: no ink where it says it drew '{}'", name, e["text"].get<std::string>()));
  }
  if (first > 0)
    return faults;
  for (const auto& t : file["tines"]) {
    const Rect r = layoutRect(t["rect"]);
    const std::uint32_t c = pixelAt(picture, r.x + r.width / 2, r.y + r.height / 2);
    const int red = static_cast<int>(c >> 16), green = static_cast<int>(c >> 8 & 0xff),
              blue = static_cast<int>(c & 0xff);
    const bool grey = std::max({red, green, blue}) - std::min({red, green, blue}) < 40;
    if (!grey || green < 60)
      faults.push_back(
          fmt::format("tab {}: {:06x} at its middle, not steel", t["tab"].get<int>(), c));
  }
  return faults;
}

} // namespace kalimba::testing
