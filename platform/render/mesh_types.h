#pragma once

#include <string>
#include <string_view>

namespace kalimba {

class MeshBuilder;
class MeshRenderer;

// The procedural meshes a MeshRenderer can name. Geometry is made by code from the scene's own
// data each frame (a tine's bar follows its bone), so nothing binary is shipped. A mesh writes
// world-space triangles for its renderer into the builder, with the builder's colour, shading
// and id already set from the renderer.
//
// Names are registered once at start-up, like the component types (registerInstrumentTypes,
// registerTabsTypes); a name ending in '*' matches every mesh name with that prefix
// ("numbers*" is "numbers11", "numbers17", ...). Main thread.
class MeshTypes {
public:
  using Build = void (*)(const MeshRenderer& renderer, MeshBuilder& out);
  static void add(std::string name, Build build);
  // The mesh of that name, or null (an unknown mesh draws nothing).
  static Build find(std::string_view name);
};

} // namespace kalimba
