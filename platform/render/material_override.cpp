/*
 * Keeps colours in an unsorted list searched from the front; setting an id already there
 * overwrites its entry, so ids stay unique.
 */
#include "platform/render/material_override.h"

namespace kalimba {

void MaterialOverride::SetColor(std::int32_t id, Color color) {
  for (auto& [key, value] : colors_) {
    if (key == id) {
      value = color;
      return;
    }
  }
  colors_.emplace_back(id, color);
}

std::optional<Color> MaterialOverride::GetColor(std::int32_t id) const {
  for (const auto& [key, value] : colors_)
    if (key == id)
      return value;
  return std::nullopt;
}

} // namespace kalimba
