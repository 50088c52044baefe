#pragma once

#include <vector>

#include "platform/math/color.h"
#include "platform/math/vector.h"
#include "platform/scene/component.h"

namespace kalimba {

// A burst and a stream of particles from its object, drawn by a MeshRenderer naming the
// "particles" mesh on the same object: each particle a square facing the main camera, its size
// and colour going linearly from the start to the end values over its life. Particles live in
// world space (they stay where they were emitted when the object moves), fly with their start
// velocity and fall with `gravity`. A colour with alpha below 1 is drawn blended.
//
// It emits `burst` particles once, before its first frame, then `rate` per second for
// `duration` seconds. Randomness comes from the world's seeded source. The store is sized once,
// at creation, to `maxParticles`: emitting more drops the extra, so frames never allocate.
// Disabling it drops its particles. Main thread only.
class ParticleEmitter : public Component {
public:
  // Declares the type and its fields to the scene-file and clone tables, and the "particles"
  // mesh; registerPlatformTypes() calls it once.
  static void registerType();

  // Editor data.
  int burst = 16;
  float rate = 0;     // particles per second after the burst
  float duration = 0; // seconds of emission at `rate`
  int maxParticles = 64;
  float radius = 0;   // particles start on a sphere this large around the object (0: its centre)
  float lifetime = 1; // seconds
  float lifetimeJitter = 0;         // each life is shortened by up to this share of `lifetime`
  Vector3 velocity{0, 10, 0};       // in the object's own axes, units per second
  float velocityJitter = 0;         // a random velocity up to this long is added to each
  Vector3 gravity{0, 0, 0};         // world units per second squared
  float startSize = 1, endSize = 0; // the square's edge, world units
  Color startColor = Color::white();
  Color endColor{1, 1, 1, 0};

  struct Particle {
    Vector3 position;
    Vector3 velocity;
    float age = 0;
    float lifetime = 1;

    float life() const { return lifetime > 0 ? age / lifetime : 1; } // 0 new .. 1 gone
  };
  const std::vector<Particle>& particles() const { return particles_; }
  float sizeOf(const Particle& p) const;
  Color colorOf(const Particle& p) const;

  // Emits `count` particles at the object's position now (as many as there is room for).
  void Emit(int count);

protected:
  void onCreated() override;
  void onStarted() override;
  void onFrame() override;
  void onDisabled() override;

private:
  std::vector<Particle> particles_;
  float elapsed_ = 0; // since the burst
  float owed_ = 0;    // particles the rate has earned but not yet emitted
};

} // namespace kalimba
