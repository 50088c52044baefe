/*
 * Gathers a frame's geometry into flat arrays. The setters hold a current colour, shading, id and
 * layer: vertex() stamps the first three on each vertex, and triangle() picks an index list by
 * layer and shading, so they must be set before the geometry they affect. Quads, boxes and discs
 * are built from those two calls. clear() empties the arrays but leaves the current settings in
 * place.
 */
#include "platform/render/mesh_builder.h"

#include <algorithm>
#include <cmath>

#include <numbers>

namespace kalimba {

namespace {

std::uint8_t toByte(float v) {
  return static_cast<std::uint8_t>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f));
}

} // namespace

void MeshBuilder::clear() {
  vertices_.clear();
  for (auto& layer : indices_)
    for (auto& list : layer)
      list.clear();
  texts_.clear();
  textBytes_.clear();
}

void MeshBuilder::reserve(std::size_t vertices, std::size_t indicesPerList, std::size_t texts) {
  vertices_.reserve(vertices);
  for (auto& layer : indices_)
    for (auto& list : layer)
      list.reserve(indicesPerList);
  texts_.reserve(texts);
  // An estimate of eight bytes a text; longer ones only make the string grow.
  textBytes_.reserve(texts * 8);
}

void MeshBuilder::setColor(Color color) {
  color_ = color;
  rgba_[0] = toByte(color.r);
  rgba_[1] = toByte(color.g);
  rgba_[2] = toByte(color.b);
  rgba_[3] = toByte(color.a);
}

std::uint32_t MeshBuilder::vertex(Vector3 position, Vector3 normal, Vector2 uv) {
  DrawVertex& v = vertices_.emplace_back();
  v.position = position;
  v.normal = normal;
  v.uv = uv;
  std::copy(std::begin(rgba_), std::end(rgba_), std::begin(v.rgba));
  v.shading = static_cast<std::uint32_t>(shading_);
  v.id = id_;
  return static_cast<std::uint32_t>(vertices_.size() - 1);
}

void MeshBuilder::triangle(std::uint32_t a, std::uint32_t b, std::uint32_t c) {
  // This chooses the list only; the vertices still carry the shading they were made with.
  const int shading = layer_ == Layer::Blended ? 0 : static_cast<int>(shading_);
  auto& list = indices_[static_cast<int>(layer_)][shading];
  list.push_back(a);
  list.push_back(b);
  list.push_back(c);
}

std::size_t MeshBuilder::triangleCount() const {
  std::size_t n = 0;
  for (const auto& layer : indices_)
    for (const auto& list : layer)
      n += list.size();
  return n / 3;
}

void MeshBuilder::quad(std::uint32_t a, std::uint32_t b, std::uint32_t c, std::uint32_t d) {
  triangle(a, b, c);
  triangle(a, c, d);
}

void MeshBuilder::quad(Vector3 corner, Vector3 edgeU, Vector3 edgeV, Vector2 uv0, Vector2 uv1) {
  // With edgeU (1, 0, 0) and edgeV (0, 1, 0) the normal is (0, 0, -1).
  const Vector3 n = Vector3::Cross(edgeV, edgeU).normalized();
  const std::uint32_t a = vertex(corner, n, uv0);
  const std::uint32_t b = vertex(corner + edgeU, n, {uv1.x, uv0.y});
  const std::uint32_t c = vertex(corner + edgeU + edgeV, n, uv1);
  const std::uint32_t d = vertex(corner + edgeV, n, {uv0.x, uv1.y});
  quad(a, b, c, d);
}

// Faces share no vertices, because a corner needs a different normal on each of its three faces: a
// box adds 24 vertices and 12 triangles.
void MeshBuilder::box(Vector3 center, Vector3 hx, Vector3 hy, Vector3 hz) {
  // Each face from its corner with two edges whose cross product points outward.
  quad(center - hx - hy - hz, hx * 2, hy * 2);  // -z
  quad(center + hx - hy + hz, -hx * 2, hy * 2); // +z
  quad(center - hx - hy + hz, hz * -2, hy * 2); // -x
  quad(center + hx - hy - hz, hz * 2, hy * 2);  // +x
  quad(center - hx + hy - hz, hx * 2, hz * 2);  // +y
  quad(center - hx - hy + hz, hx * 2, hz * -2); // -y
}

void MeshBuilder::disc(Vector3 center, Vector3 axisU, Vector3 axisV, int segments) {
  const Vector3 n = Vector3::Cross(axisV, axisU).normalized();
  const std::uint32_t c = vertex(center, n, {0.5f, 0.5f});
  // The ring follows the centre vertex directly, so ring point i has index first + i.
  const std::uint32_t first = static_cast<std::uint32_t>(vertices_.size());
  for (int i = 0; i < segments; ++i) {
    const float a =
        static_cast<float>(i) / static_cast<float>(segments) * 2.0f * std::numbers::pi_v<float>;
    const float cu = std::cos(a), sv = std::sin(a);
    vertex(center + axisU * cu + axisV * sv, n, {0.5f + 0.5f * cu, 0.5f + 0.5f * sv});
  }
  for (int i = 0; i < segments; ++i) {
    // The modulo closes the ring: with 4 segments, the last triangle joins point 3 to point 0.
    const auto j = static_cast<std::uint32_t>((i + 1) % segments);
    triangle(c, first + static_cast<std::uint32_t>(i), first + j);
  }
}

void MeshBuilder::text(Vector3 anchor, float worldHeight, std::string_view utf8, TextAnchor align) {
  TextItem& t = texts_.emplace_back();
  t.anchor = anchor;
  t.worldHeight = worldHeight;
  // Taken before the append, so it marks where this text begins. An offset stays valid when the
  // string grows and moves, and the bytes are copied, so the caller's view need not outlive the
  // call.
  t.first = static_cast<std::uint32_t>(textBytes_.size());
  t.length = static_cast<std::uint32_t>(utf8.size());
  t.align = align;
  t.color = color_;
  t.id = id_;
  textBytes_.append(utf8);
}

} // namespace kalimba
