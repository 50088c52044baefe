#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/math/color.h"
#include "platform/render/material_override.h"
#include "platform/scene/component.h"
#include "platform/scene/handle.h"

namespace kalimba {

// Draws its object's procedural mesh (platform/render/mesh_types.h) with the material's colour or
// the override last applied. The renderer draws every live renderer of the world each frame;
// each has an id, unique in its world and never 0, that the renderer writes into the object-id
// picture, so a test can tell which object covers a pixel. Main thread only.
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

  // The id written into the object-id picture; 0 until the renderer is created.
  std::uint32_t renderId() const { return renderId_; }
  // The world's renderers in creation order, destroyed ones dropped. Does not allocate once the
  // list has its size.
  static void all(World& world, std::vector<MeshRenderer*>& out);

  // The colour property the markers' shared override sets.
  static std::int32_t ColorId();

protected:
  void onCreated() override;

private:
  struct Statics {
    std::vector<Handle<MeshRenderer>> renderers;
    std::uint32_t nextId = 1;
  };
  std::uint32_t renderId_ = 0;
  MaterialOverride applied_;
  std::uint64_t applies_ = 0;
};

} // namespace kalimba
