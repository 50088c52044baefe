#pragma once

#include <optional>

#include "platform/math/quaternion.h"
#include "platform/math/vector.h"

namespace kalimba {

class SceneObject;

// Position, rotation and scale of a scene object relative to its parent. World values are
// composed through the parent chain on demand. y is up, z forward, x right.
class Transform {
public:
  explicit Transform(SceneObject& owner) : owner_(&owner) {}
  Transform(const Transform&) = delete;
  Transform& operator=(const Transform&) = delete;

  SceneObject& object() const { return *owner_; }
  Transform* parent() const;

  Vector3 localPosition() const { return localPosition_; }
  void setLocalPosition(Vector3 p) { localPosition_ = p; }
  Quaternion localRotation() const { return localRotation_; }
  void setLocalRotation(Quaternion q);
  // Returns the angles last set, unchanged, until the rotation is set some other way; otherwise
  // the rotation converted to angles in (-180, 180].
  Vector3 localEulerAngles() const;
  void setLocalEulerAngles(Vector3 degrees);
  Vector3 localScale() const { return localScale_; }
  void setLocalScale(Vector3 s) { localScale_ = s; }

  Vector3 position() const;
  void setPosition(Vector3 p);
  Quaternion rotation() const;
  void setRotation(Quaternion q);
  Vector3 eulerAngles() const;
  void setEulerAngles(Vector3 degrees);
  // World scale, ignoring the skew a rotated non-uniform parent would add.
  Vector3 lossyScale() const;

  Vector3 forward() const { return rotation() * Vector3::forward(); }
  Vector3 up() const { return rotation() * Vector3::up(); }
  Vector3 right() const { return rotation() * Vector3::right(); }

  Vector3 TransformPoint(Vector3 local) const;
  Vector3 InverseTransformPoint(Vector3 world) const;
  Vector3 TransformDirection(Vector3 local) const { return rotation() * local; }
  Vector3 InverseTransformDirection(Vector3 world) const { return rotation().inverse() * world; }

  // World position, rotation and scale in one walk up the parent chain.
  struct Pose {
    Vector3 position;
    Quaternion rotation;
    Vector3 scale = Vector3::one();
    Vector3 TransformPoint(Vector3 local) const {
      return position + rotation * Vector3::Scale(scale, local);
    }
    // The pose of a child of the node placed here, from its local position, rotation and scale.
    Pose Child(const Transform& child) const {
      return {TransformPoint(child.localPosition_), rotation * child.localRotation_,
              Vector3::Scale(scale, child.localScale_)};
    }
  };
  Pose worldPose() const;

  // Turns forward towards `target`; see Quaternion::LookRotation for a forward parallel to up.
  void LookAt(Vector3 target, Vector3 worldUp = Vector3::up());

private:
  SceneObject* owner_;
  Vector3 localPosition_;
  Quaternion localRotation_;
  Vector3 localScale_ = Vector3::one();
  std::optional<Vector3> eulerHint_;
};

} // namespace kalimba
