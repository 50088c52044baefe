#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/math/color.h"
#include "platform/math/vector.h"

namespace kalimba {

// How a surface is lit; the renderer's scene shader branches on it.
enum class Shading : std::uint8_t {
  Unlit = 0,  // the colour as it is (markers, overlays)
  Wood = 1,   // diffuse, with a procedural grain along the u coordinate
  Metal = 2,  // tight specular highlight over a dark diffuse
  Shadow = 3, // black, alpha falling off towards the edges of the uv square
  Lacquer = 4 // diffuse with a soft sheen (the bridge's saddle)
};

// One vertex as the renderer uploads it: world-space position and normal, a uv for the
// procedural patterns, colour, shading and the id written to the object-id attachment.
struct DrawVertex {
  Vector3 position;
  Vector3 normal;
  Vector2 uv;
  std::uint8_t rgba[4];
  std::uint32_t shading;
  std::uint32_t id;
};
static_assert(sizeof(DrawVertex) == 44);

// Where a triangle is drawn: opaque surfaces first, then soft shadows over them (blended, not in
// the object-id picture), then blended surfaces in the order they were built (back to front).
enum class Layer : std::uint8_t { Opaque, Shadow, Blended };

enum class TextAnchor : std::uint8_t { Left, Center, Right };

// A line of text placed in the world; the renderer rasterises its glyphs at the size the line
// has on screen and draws it over the picture, facing the camera.
struct TextItem {
  Vector3 anchor;      // world position of the baseline's anchor point
  float worldHeight;   // height of the font's pixel size, in world units at the anchor's depth
  std::uint32_t first; // bytes in MeshBuilder::textBytes()
  std::uint32_t length;
  TextAnchor align;
  Color color;
  std::uint32_t id;
};

// Geometry a procedural mesh writes for one frame: triangles in world space and text items.
// The renderer sets the colour, shading and id of the renderer being built; the mesh may change
// colour and shading for parts of itself. Capacity is kept across frames, so a scene that does
// not grow builds without allocating.
class MeshBuilder {
public:
  void clear();
  // Room for a scene of this size, so that frames whose content changes within it allocate
  // nothing (markers come and go, blink and blend).
  void reserve(std::size_t vertices, std::size_t indicesPerList, std::size_t texts);

  void setColor(Color color);
  void setShading(Shading shading) { shading_ = shading; }
  void setId(std::uint32_t id) { id_ = id; }
  void setLayer(Layer layer) { layer_ = layer; }
  Layer layer() const { return layer_; }
  Color color() const { return color_; }
  Shading shading() const { return shading_; }
  std::uint32_t id() const { return id_; }

  std::uint32_t vertex(Vector3 position, Vector3 normal, Vector2 uv);
  void triangle(std::uint32_t a, std::uint32_t b, std::uint32_t c);
  // a b c d counter-clockwise as seen from the side the normal faces.
  void quad(std::uint32_t a, std::uint32_t b, std::uint32_t c, std::uint32_t d);
  // A flat quad from a corner and two edges; its normal is Cross(edgeV, edgeU) (left-handed:
  // the side from which edgeU runs right and edgeV up).
  void quad(Vector3 corner, Vector3 edgeU, Vector3 edgeV, Vector2 uv0 = {0, 0},
            Vector2 uv1 = {1, 1});
  // A box around `center` with half extents along three orthogonal axes (each scaled to its
  // half extent): six faces with outward normals.
  void box(Vector3 center, Vector3 halfX, Vector3 halfY, Vector3 halfZ);
  // A flat disc facing `normal`, `segments` around.
  void disc(Vector3 center, Vector3 axisU, Vector3 axisV, int segments);

  void text(Vector3 anchor, float worldHeight, std::string_view utf8, TextAnchor align);

  const std::vector<DrawVertex>& vertices() const { return vertices_; }
  // Triangles of a layer and shading. Opaque triangles are drawn shading by shading (a program
  // each); the blended ones keep their order whatever their shading, so they are all listed
  // under Unlit's slot of the Blended layer.
  const std::vector<std::uint32_t>& indices(Layer layer, Shading shading) const {
    return indices_[static_cast<int>(layer)][static_cast<int>(shading)];
  }
  const std::vector<TextItem>& texts() const { return texts_; }
  std::string_view textOf(const TextItem& item) const {
    return std::string_view(textBytes_).substr(item.first, item.length);
  }
  std::size_t triangleCount() const;

private:
  std::vector<DrawVertex> vertices_;
  static constexpr int kShadings = 5;
  std::vector<std::uint32_t> indices_[3][kShadings];
  std::vector<TextItem> texts_;
  std::string textBytes_;
  Color color_ = Color::white();
  std::uint8_t rgba_[4] = {255, 255, 255, 255};
  Shading shading_ = Shading::Unlit;
  std::uint32_t id_ = 0;
  Layer layer_ = Layer::Opaque;
};

} // namespace kalimba
