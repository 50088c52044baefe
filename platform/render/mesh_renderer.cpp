#include "platform/render/mesh_renderer.h"

#include "platform/data/component_types.h"

namespace kalimba {

void MeshRenderer::SetPropertyBlock(const MaterialOverride& values) {
  applied_ = values;
  ++applies_;
}

Color MeshRenderer::ColorOf(std::int32_t id) const {
  return applied_.GetColor(id).value_or(color);
}

void MeshRenderer::registerType() {
  ComponentTypes::add<MeshRenderer>("MeshRenderer")
      .field("mesh", &MeshRenderer::mesh)
      .field("color", &MeshRenderer::color);
}

} // namespace kalimba
