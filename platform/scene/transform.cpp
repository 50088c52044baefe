/*
 * Converts between local and world values by walking the parent chain on each call. Only local
 * values are stored, so moving a parent shows in its children at the next read, at a cost that
 * grows with depth. World setters solve for the local value against the parent's current pose.
 */
#include "platform/scene/transform.h"

#include "platform/scene/scene_object.h"

namespace kalimba {

namespace {

Vector3 divide(Vector3 a, Vector3 b) {
  // A zero scale flattens the axis and its coordinate can't be recovered, so 0 stands in for a
  // division by zero.
  auto safe = [](float x, float y) { return y != 0.0f ? x / y : 0.0f; };
  return {safe(a.x, b.x), safe(a.y, b.y), safe(a.z, b.z)};
}

} // namespace

Transform* Transform::parent() const {
  SceneObject* p = owner_->parent();
  return p ? &p->transform() : nullptr;
}

void Transform::setLocalRotation(Quaternion q) {
  localRotation_ = q.normalized();
  // The kept angles no longer describe the new rotation.
  eulerHint_.reset();
}

Vector3 Transform::localEulerAngles() const {
  return eulerHint_ ? *eulerHint_ : localRotation_.eulerAngles();
}

void Transform::setLocalEulerAngles(Vector3 degrees) {
  localRotation_ = Quaternion::Euler(degrees);
  // Kept so that a y angle of 270 reads back as 270 and not as the converted -90.
  eulerHint_ = degrees;
}

Transform::Pose Transform::worldPose() const {
  const Transform* p = parent();
  if (!p)
    return {localPosition_, localRotation_, localScale_};
  return p->worldPose().Child(*this);
}

Vector3 Transform::position() const {
  const Transform* p = parent();
  return p ? p->worldPose().TransformPoint(localPosition_) : localPosition_;
}

void Transform::setPosition(Vector3 world) {
  const Transform* p = parent();
  localPosition_ = p ? p->InverseTransformPoint(world) : world;
}

Quaternion Transform::rotation() const {
  const Transform* p = parent();
  return p ? p->rotation() * localRotation_ : localRotation_;
}

void Transform::setRotation(Quaternion q) {
  const Transform* p = parent();
  // World rotation is parent times local, so the parent's inverse goes on the left.
  setLocalRotation(p ? p->rotation().inverse() * q : q);
}

Vector3 Transform::eulerAngles() const {
  // A root's world angles are its local ones, so the kept angles survive here; under a parent they
  // are converted from the rotation.
  if (!parent())
    return localEulerAngles();
  return rotation().eulerAngles();
}

void Transform::setEulerAngles(Vector3 degrees) {
  if (!parent()) {
    setLocalEulerAngles(degrees);
    return;
  }
  setRotation(Quaternion::Euler(degrees));
}

Vector3 Transform::lossyScale() const {
  const Transform* p = parent();
  return p ? Vector3::Scale(p->lossyScale(), localScale_) : localScale_;
}

Vector3 Transform::TransformPoint(Vector3 local) const {
  return worldPose().TransformPoint(local);
}

Vector3 Transform::InverseTransformPoint(Vector3 world) const {
  const Pose pose = worldPose();
  // Undoes the pose in reverse order. Without rotation, position 10 and scale 2 take world 16 back
  // to local 3.
  return divide(pose.rotation.inverse() * (world - pose.position), pose.scale);
}

void Transform::LookAt(Vector3 target, Vector3 worldUp) {
  Vector3 dir = target - position();
  // A target within about 1e-6 units gives no usable direction, so the rotation stays as it was.
  if (dir.sqrMagnitude() < 1e-12f)
    return;
  setRotation(Quaternion::LookRotation(dir, worldUp));
}

} // namespace kalimba
