/*
 * Takes a camera's pose, lens and the world's Screen into a Projection, which then does the point,
 * ray and matrix maths without touching the world again. A Projection therefore goes stale as soon
 * as the transform, field of view or screen changes. Each new camera also enters itself in its
 * world's list, and the making of that list's state installs the step that draws cameras.
 */
#include "platform/render/camera.h"

#include <cmath>

#include "platform/data/component_types.h"
#include "platform/input/screen.h"
#include "platform/math/mathf.h"
#include "platform/render/camera_render_step.h"
#include "platform/scene/scene_object.h"
#include "platform/scene/world.h"

namespace kalimba {

int Camera::pixelWidth() const {
  return world().state<Screen>().width;
}
int Camera::pixelHeight() const {
  return world().state<Screen>().height;
}

float Camera::aspect() const {
  const int h = pixelHeight();
  return h > 0 ? static_cast<float>(pixelWidth()) / static_cast<float>(h) : 1.0f;
}

Camera::Projection Camera::projection() const {
  Projection p;
  const Transform& t = transform();
  p.position = t.position();
  p.toWorld = Matrix3::FromRotation(t.rotation());
  // The transpose of a pure rotation is its inverse; scale in this matrix would break that.
  p.toLocal = p.toWorld.transposed();
  const Screen& screen = world().state<Screen>();
  p.width = static_cast<float>(screen.width);
  p.height = static_cast<float>(screen.height);
  p.aspect = screen.height > 0 ? p.width / p.height : 1.0f;
  p.tanHalfHeight = std::tan(fieldOfView * 0.5f * math::kDeg2Rad);
  return p;
}

Vector3 Camera::Projection::WorldToScreenPoint(Vector3 world) const {
  const Vector3 local = toLocal * (world - position);
  if (local.z == 0.0f)
    return {width * 0.5f, height * 0.5f, 0.0f};
  // Half the view's height at this point's depth. With tanHalfHeight 1 on a 200 x 100 screen,
  // local (1, 0, 2) gives halfHeight 2 and halfWidth 4, hence pixel (125, 50).
  const float halfHeight = tanHalfHeight * local.z;
  const float halfWidth = halfHeight * aspect;
  return {(local.x / halfWidth + 1.0f) * 0.5f * width,
          (local.y / halfHeight + 1.0f) * 0.5f * height, local.z};
}

Ray Camera::Projection::ScreenPointToRay(Vector3 screen) const {
  const float ndcX = width > 0 ? screen.x / width * 2.0f - 1.0f : 0.0f;
  const float ndcY = height > 0 ? screen.y / height * 2.0f - 1.0f : 0.0f;
  const Vector3 local{ndcX * tanHalfHeight * aspect, ndcY * tanHalfHeight, 1.0f};
  return {position, (toWorld * local).normalized()};
}

void Camera::Projection::viewProjection(float nearPlane, float farPlane, float m[16]) const {
  const float n = nearPlane, f = farPlane;
  // Depth z becomes (a * z + b) / z after the divide, -1 at the near plane and 1 at the far one:
  // for planes 1 and 3, a is 2 and b is -3. The planes must differ.
  const float a = (f + n) / (f - n), b = -2.0f * f * n / (f - n);
  const float sx = 1.0f / (tanHalfHeight * aspect), sy = 1.0f / tanHalfHeight;
  for (int i = 0; i < 3; ++i) {
    const Vector3 r = toLocal.rows[i];
    const float t = -Vector3::Dot(r, position);
    const float row[4] = {r.x, r.y, r.z, t};
    for (int j = 0; j < 4; ++j) {
      if (i == 0)
        m[j] = row[j] * sx;
      else if (i == 1)
        m[4 + j] = row[j] * sy;
      else {
        m[8 + j] = row[j] * a + (j == 3 ? b : 0.0f);
        // The last row yields the depth along the view as w, which the perspective divide needs.
        m[12 + j] = row[j];
      }
    }
  }
}

void Camera::Statics::madeIn(World& world) {
  CameraRenderStep::install(world);
}

void Camera::onCreated() {
  world().state<Statics>().all.emplace_back(this);
}

void Camera::registerType() {
  ComponentTypes::add<Camera>("Camera")
      .field("fieldOfView", &Camera::fieldOfView)
      .field("nearClipPlane", &Camera::nearClipPlane)
      .field("farClipPlane", &Camera::farClipPlane)
      .field("depth", &Camera::depth);
}

} // namespace kalimba
