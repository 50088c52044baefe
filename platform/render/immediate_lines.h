#pragma once

#include <cstdint>
#include <vector>

#include "platform/math/vector.h"
#include "platform/render/line_material.h"

namespace kalimba {

class World;

// Immediate-mode line drawing: components record line batches in a camera's after-render hooks
// and the renderer draws them over that camera's picture (CameraRenderer::drawImmediate); the
// render step clears them after each camera. World state: world.state<ImmediateLines>(). Main
// thread only.
//
//   lines.PushMatrix();
//   lines.SetPass(material);
//   lines.LoadOrtho();         // x and y from 0 to 1 across the screen, origin bottom left
//   lines.Begin();
//   lines.Vertex3(0, 0, 0);    // each pair of vertices is one segment
//   lines.Vertex3(1, 1, 0);
//   lines.End();
//   lines.PopMatrix();
//
// A batch recorded outside LoadOrtho is in world space, seen through the camera. Misuse (a
// vertex outside Begin and End, Begin inside a batch, End without Begin, PopMatrix on an empty
// stack, a batch with an odd number of vertices) is logged once per kind and ignored: the stray
// call does nothing, and an odd batch loses its last vertex. Nothing allocates once the buffers
// have grown to a frame's worth: clear() keeps their capacity.
class ImmediateLines {
public:
  // Sets the cameras' pass as the world's render step, which clears the lines every frame.
  static void madeIn(World& world);

  struct Batch {
    bool ortho = false; // the 0-to-1 screen projection, else the camera's
    LineMaterial material;
    std::uint32_t first = 0, count = 0; // vertices; count is even
    bool operator==(const Batch&) const = default;
  };

  ImmediateLines();

  // Save and restore the projection state.
  void PushMatrix();
  void PopMatrix();
  void LoadOrtho();
  // The material of the batches begun from now on. A batch keeps the projection and the
  // material it was begun with.
  void SetPass(const LineMaterial& material) { material_ = material; }

  void Begin();
  void Vertex3(float x, float y, float z);
  void End();

  const std::vector<Batch>& batches() const { return batches_; }
  const std::vector<Vector3>& vertices() const { return vertices_; }
  bool empty() const { return batches_.empty(); }

  // Drops every batch (and one left open) and resets the projection, its stack and the material,
  // so the next camera starts from the camera's projection.
  void clear();

private:
  enum Misuse : std::uint32_t {
    kVertexOutside = 1u << 0,
    kNestedBegin = 1u << 1,
    kEndWithoutBegin = 1u << 2,
    kPopEmpty = 1u << 3,
    kOddCount = 1u << 4,
  };
  void misuse(Misuse kind, const char* what);

  std::vector<Batch> batches_;
  std::vector<Vector3> vertices_;
  std::vector<bool> stack_; // saved ortho flags
  LineMaterial material_;
  bool ortho_ = false;
  bool open_ = false;
  Batch openBatch_;          // projection and material as they were at Begin
  std::uint32_t logged_ = 0; // Misuse kinds already reported
};

} // namespace kalimba
