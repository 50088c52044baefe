#pragma once

#include <cstdint>
#include <string>

#include "platform/math/color.h"
#include "platform/render/material_override.h"
#include "platform/scene/component.h"

namespace kalimba {

// Draws its object's mesh with a material. Drawing comes later; until then this keeps the render
// state (the enable flag is the component's own, the material's colour, the override last applied)
// so tests and tools can read what would be drawn. Main thread only.
class MeshRenderer : public Component {
public:
  // Declares the type and its fields to the scene-file and clone tables; registerPlatformTypes()
  // calls it once.
  static void registerType();

  // Editor data: the mesh and the material's own colour.
  std::string mesh;
  Color color = Color::white();

  // Keeps a copy of the override's values; applying the same properties again does not allocate.
  void SetPropertyBlock(const MaterialOverride& values);
  const MaterialOverride& GetPropertyBlock() const { return applied_; }
  // The colour a property would be drawn with: the applied override's, else the material's.
  Color ColorOf(std::int32_t id) const;
  // How many times an override was applied.
  std::uint64_t applyCount() const { return applies_; }

private:
  MaterialOverride applied_;
  std::uint64_t applies_ = 0;
};

} // namespace kalimba
