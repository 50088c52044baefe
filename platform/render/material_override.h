#pragma once

#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "platform/math/color.h"

namespace kalimba {

// Per-object material values applied to a renderer on top of its material (one override may be
// shared by many renderers: each keeps the values as they were when applied). Setting a property
// that is already present does not allocate. Main thread only.
class MaterialOverride {
public:
  void SetColor(std::int32_t id, Color color);
  std::optional<Color> GetColor(std::int32_t id) const;
  bool empty() const { return colors_.empty(); }
  void Clear() { colors_.clear(); }

  bool operator==(const MaterialOverride&) const = default;

private:
  std::vector<std::pair<std::int32_t, Color>> colors_;
};

} // namespace kalimba
