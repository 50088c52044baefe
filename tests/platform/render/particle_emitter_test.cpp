/*
 * Steps a particle emitter through fixed frames and compares the count, motion, size, colour and
 * mesh of its particles with values worked out by hand. The tests build their emitter through one
 * fixture helper, which loads a scene and hands the new component to a callback, so the settings
 * are in place before the first step. Stepping the world then spawns, moves and ages the
 * particles, which the tests read back from the emitter. The drawing test also passes the renderer
 * on the same object to the mesh function found under "particles" and inspects the triangles it
 * emits.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "platform/math/quaternion.h"
#include "platform/platform_types.h"
#include "platform/render/camera.h"
#include "platform/render/mesh_builder.h"
#include "platform/render/mesh_renderer.h"
#include "platform/render/mesh_types.h"
#include "platform/render/particle_emitter.h"
#include "tests/support/world_fixture.h"

namespace kalimba {
namespace {

// An emitter at (0, 0, 10) with no randomness (no jitter), stepped at 1/64 s.
class Particles : public testing::WorldFixture {
protected:
  Particles() { registerPlatformTypes(); }

  // setUp runs last inside the load callback, so it can override the position given here. The
  // callback must have run by the time loadScene returns, since made is dereferenced straight
  // after.
  ParticleEmitter& emitter(const std::function<void(ParticleEmitter&)>& setUp) {
    ParticleEmitter* made = nullptr;
    world().loadScene("particles", [&](Scene&) {
      SceneObject& o = world().createObject("emitter");
      o.transform().setPosition({0, 0, 10});
      made = &o.addComponent<ParticleEmitter>();
      o.addComponent<MeshRenderer>().mesh = "particles";
      setUp(*made);
    });
    return *made;
  }
  static std::size_t count(const ParticleEmitter& e) { return e.particles().size(); }
};

TEST_F(Particles, ABurstBeforeTheFirstFrameThenTheRateForItsDurationWithinTheStore) {
  struct Case {
    const char* what;
    int burst;
    float rate, duration;
    int maxParticles;
    std::size_t afterHalfSecond;
  };
  // The lifetime of 5 s outlasts the half second stepped, so no particle dies and the counts are
  // pure spawning: 32 * 0.25 = 8, and 64 * 0.5 = 32 on top of the burst of 4. In the last case 10
  // + 32 = 42 would be due, but the store holds 12.
  const Case cases[] = {
      {"burst only", 10, 0, 0, 64, 10},
      {"rate only: 32 a second for 0.25 s", 0, 32, 0.25f, 64, 8},
      {"burst and rate", 4, 64, 1, 64, 4 + 32},
      {"store full", 10, 64, 1, 12, 12},
  };
  for (const Case& c : cases) {
    resetWorld();
    ParticleEmitter& e = emitter([&](ParticleEmitter& p) {
      p.burst = c.burst;
      p.rate = c.rate;
      p.duration = c.duration;
      p.maxParticles = c.maxParticles;
      p.lifetime = 5;
    });
    EXPECT_EQ(count(e), 0u) << c.what << ": nothing before the first frame";
    step(32);
    EXPECT_EQ(count(e), c.afterHalfSecond) << c.what;
  }
}

TEST_F(Particles, EachLivesItsLifetimeFlyingAndFallingWhileItsSizeAndColourGoFromStartToEnd) {
  ParticleEmitter& e = emitter([](ParticleEmitter& p) {
    p.burst = 1;
    p.lifetime = 0.5f;
    p.velocity = {0, 8, 0};
    p.gravity = {0, -16, 0};
    p.startSize = 2;
    p.endSize = 6;
    p.startColor = {1, 0, 0, 1};
    p.endColor = {0, 0, 1, 0};
  });
  step(8); // an eighth of a second: a quarter of its life
  ASSERT_EQ(count(e), 1u);
  const ParticleEmitter::Particle& p = e.particles()[0];
  // The burst comes before the first frame's work, so 8 steps of 1/64 s, each moving by the
  // velocity and then adding gravity: y = 8 * 8/64 - 16/64^2 * (0 + 1 + ... + 7).
  const float dt = 1.0f / 64;
  EXPECT_NEAR(p.position.y, 8 * 8 * dt - 16 * dt * dt * 28, 1e-5f);
  // The age is 8/64 = 0.125 s of a 0.5 s life, so a quarter: size 2 + (6 - 2) * 0.25 = 3, red and
  // alpha down to 0.75, blue up to 0.25.
  EXPECT_NEAR(p.life(), 0.25f, 1e-6f);
  EXPECT_NEAR(e.sizeOf(p), 3, 1e-5f);
  const Color c = e.colorOf(p);
  EXPECT_NEAR(c.r, 0.75f, 1e-5f);
  EXPECT_NEAR(c.b, 0.25f, 1e-5f);
  EXPECT_NEAR(c.a, 0.75f, 1e-5f);
  // This makes 31 steps, an age of 31/64 s; the next reaches 32/64 = 0.5 s exactly, as 1/64 has no
  // rounding error in binary.
  step(23);
  EXPECT_EQ(count(e), 1u) << "alive one step before its lifetime";
  step();
  EXPECT_EQ(count(e), 0u) << "gone once its age reaches its lifetime";
}

TEST_F(Particles, VelocityIsInTheObjectsAxesAndParticlesStayInTheWorldWhenItMoves) {
  ParticleEmitter& e = emitter([](ParticleEmitter& p) {
    p.burst = 1;
    p.velocity = {0, 64, 0};
    p.lifetime = 5;
    // Turned a quarter about z: its up points along world -x.
    p.transform().setRotation(Quaternion::Euler(0, 0, 90));
  });
  step(2);
  // Moved after two steps, so a particle tied to the object would jump by tens of units.
  e.transform().setPosition({50, 50, 50});
  step();
  const Vector3 at = e.particles()[0].position;
  EXPECT_NEAR(at.x, -3, 1e-4f) << "three steps of 1 unit, the move of the object aside";
  EXPECT_NEAR(at.y, 0, 1e-4f);
  EXPECT_NEAR(at.z, 10, 1e-4f);
  e.setEnabled(false);
  EXPECT_EQ(count(e), 0u) << "a disabled emitter drops its particles";
}

TEST_F(Particles, TheMeshDrawsASquareFacingTheMainCameraPerParticleBlendedOnlyBelowFullAlpha) {
  struct Case {
    const char* what;
    float endAlpha;
    Layer layer;
  };
  for (const Case& c : {Case{"opaque", 1, Layer::Opaque}, Case{"fading", 0, Layer::Blended}}) {
    SceneObject* cam = nullptr;
    ParticleEmitter& e = emitter([&](ParticleEmitter& p) {
      cam = &world().createObject("camera");
      cam->setTag("MainCamera");
      cam->addComponent<Camera>();
      // With the camera turned 30 degrees, a square lying along the world axes would fail the
      // checks below.
      cam->transform().setRotation(Quaternion::Euler(0, 30, 0));
      p.burst = 3;
      p.velocity = {};
      p.lifetime = 1;
      p.startSize = p.endSize = 2;
      p.startColor = {1, 0.5f, 0, 1};
      p.endColor = {1, 0.5f, 0, c.endAlpha};
    });
    step(2);
    MeshBuilder out;
    const MeshRenderer& r = *e.object().getComponent<MeshRenderer>();
    out.setColor(r.color);
    // The builder starts on the opaque layer in both cases, so the fading one passes only if the
    // mesh function picks the blended layer itself; after two steps its alpha is 1 - 2/64, just
    // below full.
    out.setLayer(Layer::Opaque);
    MeshTypes::find("particles")(r, out);
    // Three particles of two triangles each, hence 18 indices, all in the expected layer.
    ASSERT_EQ(out.triangleCount(), 6u) << c.what;
    EXPECT_EQ(out.indices(c.layer, Shading::Unlit).size(), 18u) << c.what;
    const Vector3 right = cam->transform().right(), up = cam->transform().up();
    for (std::size_t v = 0; v < 4; ++v) {
      const Vector3 d = out.vertices()[v].position - Vector3{0, 0, 10};
      EXPECT_NEAR(std::abs(Vector3::Dot(d, right)), 1, 1e-4f) << c.what << " corner " << v;
      EXPECT_NEAR(std::abs(Vector3::Dot(d, up)), 1, 1e-4f) << c.what << " corner " << v;
      EXPECT_NEAR(Vector3::Dot(d, cam->transform().forward()), 0, 1e-4f) << "in the view plane";
      // Green 0.5 as a byte: 0.5 * 255 = 127.5, rounded up.
      EXPECT_EQ(out.vertices()[v].rgba[1], 128) << c.what;
    }
  }
}

} // namespace
} // namespace kalimba
