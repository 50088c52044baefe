#pragma once

#include <vector>

#include "platform/math/matrix3.h"
#include "platform/math/quaternion.h"
#include "platform/math/ray.h"
#include "platform/math/vector.h"
#include "platform/scene/component.h"

namespace kalimba {

// Perspective camera looking along its object's +z (y up, x right, left-handed). Projects onto
// the world's Screen: pixels with origin bottom left, y up. Cameras draw in order of depth
// (platform/render/render_pass.h). Main thread only.
class Camera : public Component {
public:
  // Declares the type and its fields to the scene-file and clone tables; registerPlatformTypes()
  // calls it once.
  static void registerType();

  // The camera's pose, lens and screen taken once, for projecting many points while nothing
  // moves (the eight corners of every tine's box).
  struct Projection {
    Vector3 position;
    Matrix3 toWorld; // camera axes to world
    Matrix3 toLocal; // world to camera axes
    float tanHalfHeight = 0;
    float aspect = 1;
    float width = 0, height = 0;

    Vector3 WorldToScreenPoint(Vector3 world) const;
    Ray ScreenPointToRay(Vector3 screen) const;
    // Row-major 4x4: the view and perspective for GL's clip space between the clip planes
    // `nearPlane` and `farPlane`, matching WorldToScreenPoint (x right, y up, looking along the
    // camera's +z).
    void viewProjection(float nearPlane, float farPlane, float m[16]) const;
    bool operator==(const Projection&) const = default;
  };
  Projection projection() const;

  float fieldOfView = 60; // vertical, degrees
  float nearClipPlane = 0.3f;
  float farClipPlane = 1000;
  float depth = 0; // lower draws first

  // The world's cameras, each added when it is created, in that order. Destroyed ones read empty
  // until a walk of the list drops them.
  struct Statics {
    std::vector<Handle<Camera>> all;
    // Sets the cameras' pass as the world's render step.
    static void madeIn(World& world);
  };

  // Pixels of the world's Screen.
  int pixelWidth() const;
  int pixelHeight() const;
  float aspect() const;

  // x, y: screen pixels; z: distance in front of the camera along its forward axis (negative
  // behind it, where x and y are mirrored through the centre). A point in the camera's own
  // plane (z = 0) has no projection: x and y are then the screen centre.
  Vector3 WorldToScreenPoint(Vector3 world) const { return projection().WorldToScreenPoint(world); }
  // Ray from the camera's position through a screen point (pixels; z is ignored), unit direction.
  Ray ScreenPointToRay(Vector3 screen) const { return projection().ScreenPointToRay(screen); }
  Ray ScreenPointToRay(Vector2 screen) const {
    return ScreenPointToRay(Vector3{screen.x, screen.y, 0});
  }

protected:
  void onCreated() override;
};

} // namespace kalimba
