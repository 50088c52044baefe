/*
 * Records line segments as batches over one shared vertex array. Begin notes the projection, the
 * material and where the batch starts; Vertex3 appends, and End fixes the count and stores the
 * batch if it has vertices. Stray calls go through misuse(), which logs and leaves the recording
 * as it was.
 */
#include "platform/render/immediate_lines.h"

#include <string>

#include "platform/core/log.h"
#include "platform/render/camera_render_step.h"

namespace kalimba {

namespace {
// Room for a debug overlay of every tine and ten touches many times over, so a frame's lines
// never grow the buffers.
constexpr std::size_t kReservedVertices = 4096;
constexpr std::size_t kReservedBatches = 512;
constexpr std::size_t kReservedDepth = 16;
} // namespace

void ImmediateLines::madeIn(World& world) {
  CameraRenderStep::install(world);
}

ImmediateLines::ImmediateLines() {
  vertices_.reserve(kReservedVertices);
  batches_.reserve(kReservedBatches);
  stack_.reserve(kReservedDepth);
}

void ImmediateLines::misuse(Misuse kind, const char* what) {
  // Once per kind: a hook that misuses the lines does so every frame.
  if ((logged_ & kind) != 0)
    return;
  // clear() leaves these bits set, so a kind stays silent for the life of the object, not just for
  // the frame.
  logged_ |= kind;
  Log::error(std::string("immediate lines: ") + what + " (ignored)");
}

void ImmediateLines::PushMatrix() {
  stack_.push_back(ortho_);
}

void ImmediateLines::PopMatrix() {
  if (stack_.empty()) {
    misuse(kPopEmpty, "PopMatrix without PushMatrix");
    return;
  }
  ortho_ = stack_.back();
  stack_.pop_back();
}

void ImmediateLines::LoadOrtho() {
  ortho_ = true;
}

void ImmediateLines::Begin() {
  if (open_) {
    misuse(kNestedBegin, "Begin inside a batch");
    return;
  }
  open_ = true;
  openBatch_ = Batch{ortho_, material_, static_cast<std::uint32_t>(vertices_.size()), 0};
}

void ImmediateLines::Vertex3(float x, float y, float z) {
  if (!open_) {
    misuse(kVertexOutside, "Vertex3 outside Begin and End");
    return;
  }
  vertices_.push_back({x, y, z});
}

void ImmediateLines::End() {
  if (!open_) {
    misuse(kEndWithoutBegin, "End without Begin");
    return;
  }
  open_ = false;
  // With first 4 and 7 vertices stored, the batch has 3; the last is dropped and count becomes 2.
  // A batch of one vertex shrinks to none and is not stored.
  if ((vertices_.size() - openBatch_.first) % 2 != 0) {
    misuse(kOddCount, "a line batch with an odd number of vertices loses its last one");
    vertices_.pop_back();
  }
  openBatch_.count = static_cast<std::uint32_t>(vertices_.size()) - openBatch_.first;
  if (openBatch_.count > 0)
    batches_.push_back(openBatch_);
}

void ImmediateLines::clear() {
  // Batches index into vertices_, so both are emptied together.
  batches_.clear();
  vertices_.clear();
  stack_.clear();
  material_ = LineMaterial{};
  ortho_ = false;
  open_ = false;
}

} // namespace kalimba
