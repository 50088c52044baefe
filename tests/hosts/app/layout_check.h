// What a layout file (kalimba-app --layout-at) must show at any window shape: each fault found,
// in words naming the element.
#pragma once

#include <algorithm>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "platform/math/rect.h"

namespace kalimba::testing {

inline Rect layoutRect(const nlohmann::json& r) {
  return {r[0].get<float>(), r[1].get<float>(), r[2].get<float>(), r[3].get<float>()};
}

// Overlap of more than half a pixel each way: rectangles that share an edge do not overlap.
inline bool layoutOverlap(const Rect& a, const Rect& b) {
  const float w = std::min(a.xMax(), b.xMax()) - std::max(a.x, b.x);
  const float h = std::min(a.yMax(), b.yMax()) - std::max(a.y, b.y);
  return w > 0.5f && h > 0.5f;
}

inline bool layoutInside(const Rect& inner, const Rect& outer) {
  constexpr float kSlack = 0.5f;
  return inner.x >= outer.x - kSlack && inner.y >= outer.y - kSlack &&
         inner.xMax() <= outer.xMax() + kSlack && inner.yMax() <= outer.yMax() + kSlack;
}

// Every element inside the window; nothing but overlays over a tine; no two interactive elements
// overlapping; every text's ink inside its element; the tines at least half as large as the
// window lets them be. A modal screen (an interactive
// element over the whole window) covers what is under it on purpose: below it only the first
// check applies, and the tines are not checked.
inline std::vector<std::string> layoutFaults(const nlohmann::json& file) {
  std::vector<std::string> faults;
  const float width = file["window"]["width"].get<float>();
  const float height = file["window"]["height"].get<float>();
  const Rect window{0, 0, width, height};
  const auto& elements = file["elements"];
  std::size_t modal = 0;
  for (std::size_t i = 0; i < elements.size(); ++i)
    if (elements[i]["interactive"] == true && layoutInside(window, layoutRect(elements[i]["rect"])))
      modal = i;
  const bool covered = modal > 0 || (!elements.empty() && elements[0]["interactive"] == true &&
                                     layoutInside(window, layoutRect(elements[0]["rect"])));
  auto name = [](const nlohmann::json& e) {
    return fmt::format("{} '{}'", e["name"].get<std::string>(), e["text"].get<std::string>());
  };
  std::vector<Rect> tines;
  for (const auto& t : file["tines"])
    tines.push_back(layoutRect(t["rect"]));
  for (std::size_t i = 0; i < elements.size(); ++i) {
    const auto& e = elements[i];
    const Rect r = layoutRect(e["rect"]);
    if (!layoutInside(r, window))
      faults.push_back(name(e) + " is not inside the window");
    if (i < modal)
      continue;
    const Rect ink = layoutRect(e["textRect"]);
    if (ink.width > 0 && !layoutInside(ink, r))
      faults.push_back(name(e) + ": its text runs outside it");
    if (!covered && e["kind"] != "overlay")
      for (std::size_t t = 0; t < tines.size(); ++t)
        if (layoutOverlap(r, tines[t])) {
          faults.push_back(name(e) +
                           fmt::format(" covers tab {}", file["tines"][t]["tab"].get<int>()));
          break;
        }
    if (e["interactive"] != true || (i == modal && covered))
      continue;
    for (std::size_t j = i + 1; j < elements.size(); ++j)
      if (elements[j]["interactive"] == true && layoutOverlap(r, layoutRect(elements[j]["rect"])))
        faults.push_back(name(e) + " overlaps " + name(elements[j]));
  }
  if (!covered && !tines.empty()) {
    Rect span = tines[0];
    for (const Rect& t : tines)
      span = Rect::MinMax(std::min(span.x, t.x), std::min(span.y, t.y),
                          std::max(span.xMax(), t.xMax()), std::max(span.yMax(), t.yMax()));
    // The largest the tines could be drawn fills the window one way, the width of a landscape
    // window or the height of an upright one, unless the instrument's own shape meets the other
    // side first (an upright phone is narrower than the tines are wide).
    const float share = std::max(span.width / width, span.height / height);
    if (share < 0.5f)
      faults.push_back(fmt::format("the tines span {:.0f} x {:.0f} of {:.0f} x {:.0f} pixels",
                                   span.width, span.height, width, height));
    if (!layoutInside(span, window))
      faults.push_back("the tines run off the window");
  }
  return faults;
}

// A finger needs 40 logical pixels; a window pixel is one in these files.
inline constexpr float kLeastRowHeight = 40;

// Every row drawn of the lists named (an element whose name is a list's name, a slash and more)
// at least kLeastRowHeight pixels high.
inline std::vector<std::string> rowFaults(const nlohmann::json& file,
                                          const std::vector<std::string>& lists) {
  std::vector<std::string> faults;
  for (const auto& e : file["elements"]) {
    const std::string name = e["name"].get<std::string>();
    for (const std::string& list : lists)
      if (name.starts_with(list + "/") && name.find('/', list.size() + 1) == std::string::npos) {
        const float height = layoutRect(e["rect"]).height;
        if (height < kLeastRowHeight - 0.5f)
          faults.push_back(fmt::format("{} is {:.0f} pixels high", name, height));
      }
  }
  return faults;
}

// Every interactive element at least kLeastRowHeight pixels high, from the last one that covers
// the window (a modal screen's backdrop, itself left out) on.
inline std::vector<std::string> controlFaults(const nlohmann::json& file) {
  std::vector<std::string> faults;
  const Rect window{0, 0, file["window"]["width"].get<float>(),
                    file["window"]["height"].get<float>()};
  const auto& elements = file["elements"];
  std::size_t first = 0;
  for (std::size_t i = 0; i < elements.size(); ++i)
    if (elements[i]["interactive"] == true && layoutInside(window, layoutRect(elements[i]["rect"])))
      first = i + 1;
  for (std::size_t i = first; i < elements.size(); ++i)
    if (const auto& e = elements[i]; e["interactive"] == true) {
      const float height = layoutRect(e["rect"]).height;
      if (height < kLeastRowHeight - 0.5f)
        faults.push_back(
            fmt::format("{} is {:.0f} pixels high", e["name"].get<std::string>(), height));
    }
  return faults;
}

} // namespace kalimba::testing
