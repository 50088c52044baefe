/*
 * Keeps a registry of mesh renderers in each world's state and resolves the colour they draw with.
 * Creation takes the next id and adds a handle; listing first drops the handles whose renderer is
 * gone, then returns plain pointers.
 */
#include "platform/render/mesh_renderer.h"

#include <algorithm>

#include "platform/data/component_types.h"
#include "platform/render/property_id.h"
#include "platform/scene/world.h"

namespace kalimba {

void MeshRenderer::SetPropertyBlock(const MaterialOverride& values) {
  applied_ = values;
  ++applies_;
}

Color MeshRenderer::ColorOf(std::int32_t id) const {
  // The fallback is the material's colour for any id the override lacks, not just ColorId().
  return applied_.GetColor(id).value_or(color);
}

void MeshRenderer::onCreated() {
  Statics& s = world().state<Statics>();
  renderId_ = s.nextId++;
  s.renderers.emplace_back(this);
}

void MeshRenderer::all(World& world, std::vector<MeshRenderer*>& out) {
  out.clear();
  Statics* s = world.findState<Statics>();
  if (!s)
    return;
  // Must precede the loop below, which would otherwise hand out null pointers. The order of the
  // remaining handles is kept.
  std::erase_if(s->renderers, [](const Handle<MeshRenderer>& r) { return !r; });
  // Grows with the registry, not one renderer at a time.
  out.reserve(s->renderers.capacity());
  for (const Handle<MeshRenderer>& r : s->renderers)
    out.push_back(r.get());
}

std::int32_t MeshRenderer::ColorId() {
  static const std::int32_t id = PropertyId("_Color");
  return id;
}

void MeshRenderer::registerType() {
  ComponentTypes::add<MeshRenderer>("MeshRenderer")
      .field("mesh", &MeshRenderer::mesh)
      .field("color", &MeshRenderer::color);
}

} // namespace kalimba
