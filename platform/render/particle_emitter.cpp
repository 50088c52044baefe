/*
 * Simulates an object's particles and draws them as quads facing the main camera. Creation
 * reserves the pool, start emits the burst, and each frame ages, removes and moves particles
 * before emitting new ones. Drawing goes through a mesh function that finds the emitter on the
 * renderer's own object and only reads its particles.
 */
#include "platform/render/particle_emitter.h"

#include <algorithm>

#include "platform/data/component_types.h"
#include "platform/math/mathf.h"
#include "platform/render/camera.h"
#include "platform/render/mesh_builder.h"
#include "platform/render/mesh_renderer.h"
#include "platform/render/mesh_types.h"
#include "platform/render/render_pass.h"
#include "platform/scene/scene_object.h"
#include "platform/scene/transform.h"
#include "platform/scene/world.h"

namespace kalimba {

namespace {

// A point in the unit ball, uniform: a point of the cube around it, drawn again while it falls
// outside (about one draw in two).
Vector3 inUnitBall(Random& random) {
  for (;;) {
    const Vector3 v{random.range(-1.0f, 1.0f), random.range(-1.0f, 1.0f),
                    random.range(-1.0f, 1.0f)};
    if (v.sqrMagnitude() <= 1)
      return v;
  }
}

void buildParticles(const MeshRenderer& r, MeshBuilder& out) {
  const ParticleEmitter* emitter = r.object().getComponent<ParticleEmitter>();
  if (!emitter || emitter->particles().empty())
    return;
  // Without a main camera the quads lie in the world's xy plane.
  Vector3 right{1, 0, 0}, up{0, 1, 0};
  if (const Camera* camera = mainCamera(r.world())) {
    right = camera->transform().right();
    up = camera->transform().up();
  }
  // The renderer's colour tints every particle.
  const Color tint = out.color();
  out.setShading(Shading::Unlit);
  for (const ParticleEmitter::Particle& p : emitter->particles()) {
    const Color c = emitter->colorOf(p);
    // The tint was read before the loop because setColor below replaces the builder's colour.
    const Color tinted{c.r * tint.r, c.g * tint.g, c.b * tint.b, c.a * tint.a};
    const float size = emitter->sizeOf(p);
    if (tinted.a <= 0 || size <= 0)
      continue;
    out.setColor(tinted);
    // Chosen for each particle, so one that fades from full alpha moves from the opaque to the
    // blended layer.
    out.setLayer(tinted.a < 1 ? Layer::Blended : Layer::Opaque);
    const float half = size * 0.5f;
    // Starting half a size left and down centres the quad on the particle.
    out.quad(p.position - right * half - up * half, right * size, up * size);
  }
}

} // namespace

float ParticleEmitter::sizeOf(const Particle& p) const {
  return math::Lerp(startSize, endSize, p.life());
}

Color ParticleEmitter::colorOf(const Particle& p) const {
  const float t = p.life();
  return {math::Lerp(startColor.r, endColor.r, t), math::Lerp(startColor.g, endColor.g, t),
          math::Lerp(startColor.b, endColor.b, t), math::Lerp(startColor.a, endColor.a, t)};
}

void ParticleEmitter::Emit(int count) {
  const Transform& node = transform();
  const Vector3 at = node.position();
  const Vector3 start = node.TransformDirection(velocity);
  Random& random = world().random();
  // The reserved capacity is the particle limit, so push_back never reallocates here. With room
  // for 100 and 95 alive, Emit(10) adds 5 and the rest are dropped, not postponed.
  const auto room = static_cast<int>(particles_.capacity() - particles_.size());
  count = std::min(count, room);
  for (int i = 0; i < count; ++i) {
    Particle p;
    p.position = at;
    if (radius > 0) {
      Vector3 out = inUnitBall(random);
      // A draw at the very centre has no direction: it stays there.
      if (out.sqrMagnitude() > 1e-12f)
        p.position += out.normalized() * radius;
    }
    p.velocity = start;
    if (velocityJitter > 0)
      p.velocity += inUnitBall(random) * velocityJitter;
    // Jitter only shortens: lifetime 2, jitter 0.25 and a draw of 0.5 give 2 * (1 - 0.125) = 1.75.
    p.lifetime = lifetime * (1 - math::Clamp01(lifetimeJitter) * random.value());
    particles_.push_back(p);
  }
}

void ParticleEmitter::onCreated() {
  particles_.reserve(static_cast<std::size_t>(std::max(maxParticles, 0)));
}

void ParticleEmitter::onStarted() {
  Emit(burst);
}

void ParticleEmitter::onFrame() {
  const float dt = world().time().deltaTime;
  for (Particle& p : particles_)
    p.age += dt;
  // Expired particles go before the move, and emission comes last, so a new particle is first seen
  // at its starting point with age 0.
  std::erase_if(particles_, [](const Particle& p) { return p.age >= p.lifetime; });
  for (Particle& p : particles_) {
    // The position uses the velocity from before this frame's gravity.
    p.position += p.velocity * dt;
    p.velocity += gravity * dt;
  }
  if (rate > 0 && elapsed_ < duration) {
    // Counts only the part of the frame inside the duration: with duration 1, elapsed 0.95 and a
    // step of 0.1, 0.05 is used.
    const float emitting = std::min(dt, duration - elapsed_);
    // Fractions carry over between frames: a rate of 30 at 60 frames a second owes 0.5 a frame, so
    // one particle appears every second frame.
    owed_ += rate * emitting;
    const int whole = static_cast<int>(owed_);
    owed_ -= static_cast<float>(whole);
    Emit(whole);
  }
  elapsed_ += dt;
}

void ParticleEmitter::onDisabled() {
  // clear() keeps the vector's capacity, which Emit needs as its limit. The elapsed time and the
  // owed fraction are kept as well.
  particles_.clear();
}

void ParticleEmitter::registerType() {
  ComponentTypes::add<ParticleEmitter>("ParticleEmitter")
      .field("burst", &ParticleEmitter::burst)
      .field("rate", &ParticleEmitter::rate)
      .field("duration", &ParticleEmitter::duration)
      .field("maxParticles", &ParticleEmitter::maxParticles)
      .field("radius", &ParticleEmitter::radius)
      .field("lifetime", &ParticleEmitter::lifetime)
      .field("lifetimeJitter", &ParticleEmitter::lifetimeJitter)
      .field("velocity", &ParticleEmitter::velocity)
      .field("velocityJitter", &ParticleEmitter::velocityJitter)
      .field("gravity", &ParticleEmitter::gravity)
      .field("startSize", &ParticleEmitter::startSize)
      .field("endSize", &ParticleEmitter::endSize)
      .field("startColor", &ParticleEmitter::startColor)
      .field("endColor", &ParticleEmitter::endColor);
  // A renderer whose mesh is named "particles" draws the emitter on its object.
  MeshTypes::add("particles", buildParticles);
}

} // namespace kalimba
