/*
 * Tests box volumes and ray queries against distances and bounds worked out by hand. Each test
 * places boxes through the fixture's world, then either reads a volume's bounds or casts a ray
 * through the world's Physics state, which fills a caller-supplied buffer and returns the number
 * of hits. Later tests cover Physics::Batch, a scope in which queries reuse placements already
 * read, and compare it with unbatched queries. Because boxes stay in the world for the whole test,
 * cases that share one must keep their boxes out of each other's rays.
 */
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <string>
#include <vector>

#include "platform/physics/box_volume.h"
#include "platform/physics/physics.h"
#include "tests/support/world_fixture.h"

namespace kalimba {
namespace {

// Half the diagonal of a 2 x 2 face, so the distance from its centre to a corner.
constexpr float kSqrt2 = 1.41421356f;

class PhysicsTest : public testing::WorldFixture {
protected:
  // Places the object before adding the volume, but assigns the size afterwards, so a query must
  // use the volume's current size and not one captured when it was added. The default is a unit
  // cube, whose near face lies 0.5 in front of its position.
  BoxVolume& box(const char* name, Vector3 position, Vector3 size = Vector3::one(),
                 Vector3 euler = {}, int layer = 0) {
    SceneObject& o = world().createObject(name);
    o.transform().setLocalPosition(position);
    o.transform().setLocalEulerAngles(euler);
    o.setLayer(layer);
    BoxVolume& b = o.addComponent<BoxVolume>();
    b.size = size;
    return b;
  }
  Physics& physics() { return world().state<Physics>(); }

  // Names of the volumes hit, in the order reported.
  std::vector<std::string> hitNames(const Ray& ray, std::size_t room = 8,
                                    float maxDistance = INFINITY, std::uint32_t mask = kAllLayers,
                                    QueryTriggers triggers = QueryTriggers::Collide) {
    // room narrows the span handed to the query without changing this storage; it must not exceed
    // 8, since first() requires a count within the array.
    std::array<RaycastHit, 8> buffer{};
    const int n =
        physics().Raycast(ray, std::span(buffer).first(room), maxDistance, mask, triggers);
    std::vector<std::string> names;
    for (int i = 0; i < n; ++i)
      names.push_back(buffer[static_cast<std::size_t>(i)].volume->object().name());
    return names;
  }

  // Starts at the origin with unit length along z, so for an unturned box on the axis the hit
  // distance is its z position minus half its depth.
  const Ray forward{{0, 0, 0}, {0, 0, 1}};
};

void expectNear(Vector3 actual, Vector3 expected, float tolerance, const std::string& what) {
  EXPECT_NEAR(actual.x, expected.x, tolerance) << what;
  EXPECT_NEAR(actual.y, expected.y, tolerance) << what;
  EXPECT_NEAR(actual.z, expected.z, tolerance) << what;
}

TEST_F(PhysicsTest, WorldBoundsEncloseTheTurnedAndScaledCorners) {
  struct Case {
    const char* what;
    Vector3 position, euler, scale, center, size;
    Bounds expected;
  };
  // Expected bounds are written as centre, then extents, and extents are half sizes: the plain
  // case turns size (2, 4, 6) into (1, 2, 3), and its centre offset of 0.5 lifts y from 2 to 2.5.
  const Case cases[] = {
      {"plain", {1, 2, 3}, {}, {1, 1, 1}, {0, 0.5f, 0}, {2, 4, 6}, {{1, 2.5f, 3}, {1, 2, 3}}},
      // A quarter turn about y swaps the x and z extents.
      {"quarter turn", {10, 0, 0}, {0, 90, 0}, {1, 1, 1}, {}, {2, 4, 6}, {{10, 0, 0}, {3, 2, 1}}},
      // An eighth turn about z: the corners of the 2 x 2 face reach sqrt 2 out.
      {"eighth turn", {}, {0, 0, 45}, {1, 1, 1}, {}, {2, 2, 2}, {{}, {kSqrt2, kSqrt2, 1}}},
      // Scaled to half sizes (2, 1, 1.5) first: (2 + 1) / sqrt 2 on x and y; the centre offset
      // along z scales to 3 and the turn about z leaves it there.
      {"scaled then turned",
       {0, 0, 1},
       {0, 0, 45},
       {2, 1, 3},
       {0, 0, 1},
       {2, 2, 1},
       {{0, 0, 4}, {3 / kSqrt2, 3 / kSqrt2, 1.5f}}},
  };
  for (const Case& c : cases) {
    BoxVolume& b = box(c.what, c.position, c.size, c.euler);
    // Scale and centre change after the volume exists, so bounds() has to work from the current
    // values. Boxes from earlier cases remain in the world but do not matter, as only this volume
    // is read.
    b.object().transform().setLocalScale(c.scale);
    b.center = c.center;
    const Bounds got = b.bounds();
    expectNear(got.center, c.expected.center, 1e-4f, std::string(c.what) + " centre");
    expectNear(got.extents, c.expected.extents, 1e-4f, std::string(c.what) + " extents");
  }
}

// The child's offset (0, 0, 1) is scaled to (0, 0, 2), turned to (2, 0, 0) and then moved by (0,
// 5, 0), giving (2, 5, 0). Any other order of these steps would give a different centre.
TEST_F(PhysicsTest, BoundsFollowTheParentChain) {
  SceneObject& parent = world().createObject("parent");
  parent.transform().setLocalPosition({0, 5, 0});
  parent.transform().setLocalEulerAngles({0, 90, 0});
  parent.transform().setLocalScale({2, 2, 2});
  SceneObject& child = world().createObject("child", &parent);
  child.transform().setLocalPosition({0, 0, 1}); // forward of the parent is +x: world (2, 5, 0)
  BoxVolume& b = child.addComponent<BoxVolume>();
  b.size = {1, 2, 3}; // scaled by 2 and turned: x extent 3, y 2, z 1
  const Bounds got = b.bounds();
  expectNear(got.center, {2, 5, 0}, 1e-5f, "centre");
  expectNear(got.extents, {3, 2, 1}, 1e-5f, "extents");
  expectNear(got.center, child.transform().position(), 1e-5f, "as the transform places it");
}

// Both switches are turned off and on again separately, so either one alone must hide the volume
// and restoring it must bring the volume back.
TEST_F(PhysicsTest, DisabledVolumeOrInactiveObjectHasEmptyBoundsAndIsNotHit) {
  BoxVolume& b = box("b", {0, 0, 10}, {2, 2, 2});
  ASSERT_FALSE(b.bounds().empty());
  ASSERT_EQ(hitNames(forward).size(), 1u);

  b.setEnabled(false);
  EXPECT_TRUE(b.bounds().empty());
  EXPECT_EQ(b.bounds(), Bounds{});
  EXPECT_TRUE(hitNames(forward).empty());
  b.setEnabled(true);
  EXPECT_EQ(hitNames(forward).size(), 1u);

  b.object().setActive(false);
  EXPECT_TRUE(b.bounds().empty());
  EXPECT_TRUE(hitNames(forward).empty());
  b.object().setActive(true);
  EXPECT_EQ(hitNames(forward).size(), 1u);
}

TEST_F(PhysicsTest, RayHitsTheTurnedBoxNotItsAxisAlignedBounds) {
  // A 2 x 2 x 2 box at z = 10 turned an eighth about y: seen from above a diamond with corners
  // sqrt 2 from its centre, so at x = 0.5 its near face is at z = 10 - (sqrt 2 - 0.5).
  box("diamond", {0, 0, 10}, {2, 2, 2}, {0, 45, 0});
  std::array<RaycastHit, 4> hits{};
  struct Case {
    float x, y;
    bool hit;
    float distance;
  };
  // The box is 2 high, so y = 0.9 still meets it and y = 1.01 just misses. At x = -1.3 the ray
  // enters close to the side corner, at about 9.886.
  const Case cases[] = {
      {0, 0, true, 10 - kSqrt2},
      {0.5f, 0, true, 10 - (kSqrt2 - 0.5f)},
      {-1.3f, 0.9f, true, 10 - (kSqrt2 - 1.3f)},
      {0, 1.01f, false, 0},
  };
  for (const Case& c : cases) {
    // With the origin at z = 0 and a unit direction along z, the distance is also the z of the hit
    // point, which the point check below relies on.
    const int n = physics().Raycast({{c.x, c.y, 0}, {0, 0, 1}}, hits);
    ASSERT_EQ(n, c.hit ? 1 : 0) << c.x << ", " << c.y;
    if (c.hit) {
      EXPECT_NEAR(hits[0].distance, c.distance, 1e-4f);
      expectNear(hits[0].point, {c.x, c.y, c.distance}, 1e-4f, "point");
    }
  }

  // Turned an eighth about z instead, the corner (1, 1) of the face lies outside the diamond
  // |x| + |y| <= sqrt 2, though well inside the bounds of extent sqrt 2.
  BoxVolume& turned = box("turned", {50, 0, 20}, {2, 2, 2}, {0, 0, 45});
  // Without this check the miss below could simply mean that the ray passed outside the bounds.
  // The offsets (1, 1) sum to 2, beyond sqrt 2, while (0.7, 0.7) sum to 1.4, just within it.
  ASSERT_TRUE(turned.bounds().Contains({51, 1, 20}));
  EXPECT_EQ(physics().Raycast({{51, 1, 0}, {0, 0, 1}}, hits), 0);
  EXPECT_EQ(physics().Raycast({{50.7f, 0.7f, 0}, {0, 0, 1}}, hits), 1) << "inside the diamond";
}

TEST_F(PhysicsTest, HitsComeNearestFirstAndTheBufferKeepsTheNearest) {
  // Created out of distance order, so the expected order can only come from sorting. With room for
  // one or two hits, "far" must give way to nearer boxes even if it is tested first. "aside" spans
  // x from 4.5 to 5.5 and is missed.
  box("far", {0, 0, 30});
  box("near", {0, 0, 10});
  box("middle", {0, 0, 20});
  box("aside", {5, 0, 15});
  EXPECT_EQ(hitNames(forward), (std::vector<std::string>{"near", "middle", "far"}));
  EXPECT_EQ(hitNames(forward, 2), (std::vector<std::string>{"near", "middle"}));
  EXPECT_EQ(hitNames(forward, 1), (std::vector<std::string>{"near"}));
  EXPECT_TRUE(hitNames(forward, 0).empty());

  std::array<RaycastHit, 4> hits{};
  ASSERT_EQ(physics().Raycast(forward, hits), 3);
  EXPECT_FLOAT_EQ(hits[0].distance, 9.5f);
  EXPECT_FLOAT_EQ(hits[1].distance, 19.5f);
  EXPECT_FLOAT_EQ(hits[2].distance, 29.5f);
}

TEST_F(PhysicsTest, EqualDistancesKeepTheOrderTheVolumesWereEnabled) {
  BoxVolume& first = box("first", {0, 0, 10});
  box("second", {0, 0, 10});
  EXPECT_EQ(hitNames(forward), (std::vector<std::string>{"first", "second"}));
  // Disabling and enabling again moves the volume behind "second", so ties follow the latest
  // enabling and not creation.
  first.setEnabled(false);
  first.setEnabled(true);
  EXPECT_EQ(hitNames(forward), (std::vector<std::string>{"second", "first"}));
}

TEST_F(PhysicsTest, MaximumDistanceLayerMaskAndTriggerFilter) {
  box("near", {0, 0, 10}, Vector3::one(), {}, 3);
  box("far", {0, 0, 20}, Vector3::one(), {}, 5);
  box("trigger", {0, 0, 5}, Vector3::one(), {}, 5).isTrigger = true;
  box("high layer", {0, 0, 25}, Vector3::one(), {}, 31);
  using Names = std::vector<std::string>;
  struct Case {
    const char* what;
    float maxDistance;
    std::uint32_t mask;
    QueryTriggers triggers;
    Names expected;
  };
  // The mask holds one bit per layer, and layer 31 covers the top bit. In the last case the
  // trigger at 4.5 is filtered out and "near" at 9.5 lies just past the limit, so nothing remains.
  const Case cases[] = {
      {"everything",
       INFINITY,
       kAllLayers,
       QueryTriggers::Collide,
       {"trigger", "near", "far", "high layer"}},
      {"triggers ignored",
       INFINITY,
       kAllLayers,
       QueryTriggers::Ignore,
       {"near", "far", "high layer"}},
      {"layer 5 only", INFINITY, 1u << 5, QueryTriggers::Collide, {"trigger", "far"}},
      {"layers 3 and 31",
       INFINITY,
       (1u << 3) | (1u << 31),
       QueryTriggers::Ignore,
       {"near", "high layer"}},
      {"no layers", INFINITY, 0, QueryTriggers::Collide, {}},
      // Entry points at 4.5, 9.5, 19.5, 24.5; the limit is inclusive.
      {"up to 9.5", 9.5f, kAllLayers, QueryTriggers::Collide, {"trigger", "near"}},
      {"short of 9.5", 9.49f, kAllLayers, QueryTriggers::Ignore, {}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(hitNames(forward, 8, c.maxDistance, c.mask, c.triggers), c.expected) << c.what;
}

TEST_F(PhysicsTest, RayStartingInsideABoxDoesNotHitIt) {
  // Spans z from -2 to 2, so the shared ray starts at its centre, while the second ray starts
  // exactly on its near face and counts as a hit.
  box("around", {0, 0, 0}, {4, 4, 4});
  box("ahead", {0, 0, 10});
  EXPECT_EQ(hitNames(forward), (std::vector<std::string>{"ahead"}));
  // From the surface it does.
  EXPECT_EQ(hitNames({{0, 0, -2}, {0, 0, 1}}), (std::vector<std::string>{"around", "ahead"}));
}

TEST_F(PhysicsTest, DistancesAreWorldUnitsWhateverTheDirectionLength) {
  box("b", {0, 0, 10}, {2, 2, 2});
  std::array<RaycastHit, 1> hits{};
  // The near face is at z = 9. Measured in multiples of the direction, which is 5 long, the
  // distance would come out as 1.8.
  ASSERT_EQ(physics().Raycast({{0, 0, 0}, {0, 0, 5}}, hits), 1);
  EXPECT_FLOAT_EQ(hits[0].distance, 9);
  expectNear(hits[0].point, {0, 0, 9}, 1e-6f, "point");
  EXPECT_EQ(physics().Raycast({{0, 0, 0}, {0, 0, 0}}, hits), 0) << "no direction, no hit";
}

TEST_F(PhysicsTest, DestroyedVolumeLeavesTheQuery) {
  BoxVolume& b = box("b", {0, 0, 10});
  world().destroy(b.object());
  // The checks come after a step, so the test does not demand that the volume vanish at the moment
  // destroy() is called.
  step();
  EXPECT_TRUE(physics().volumes().empty());
  EXPECT_TRUE(hitNames(forward).empty());
}

TEST_F(PhysicsTest, BatchReadsPlacementsOnceAndSeesVolumesComeAndGo) {
  BoxVolume& a = box("a", {0, 0, 10});
  std::array<RaycastHit, 4> hits{};
  {
    // The inner scope bounds the batch's lifetime; the queries after it depend on the batch having
    // ended.
    Physics::Batch batch(physics());
    ASSERT_EQ(physics().Raycast(forward, hits), 1);
    EXPECT_FLOAT_EQ(hits[0].distance, 9.5f);
    // Moved within the batch: queries keep the placement they read.
    a.object().transform().setLocalPosition({0, 0, 20});
    ASSERT_EQ(physics().Raycast(forward, hits), 1);
    EXPECT_FLOAT_EQ(hits[0].distance, 9.5f);
    // Volumes enabled or disabled meanwhile are seen at once, with fresh placements.
    box("b", {0, 0, 5});
    EXPECT_EQ(hitNames(forward), (std::vector<std::string>{"b", "a"}));
    a.setEnabled(false);
    EXPECT_EQ(hitNames(forward), (std::vector<std::string>{"b"}));
    a.setEnabled(true);
    {
      Physics::Batch nested(physics());
      // The limit of 10 tells the placements apart: "b" enters at 4.5, and "a" would be counted
      // too if its old entry at 9.5 were still in use.
      ASSERT_EQ(physics().Raycast(forward, hits, 10, kAllLayers), 1) << "a is now at 19.5";
    }
  }
  a.object().transform().setLocalPosition({0, 0, 30});
  // "b" at z = 5 is still in the world and comes first, so "a" is the second hit.
  ASSERT_EQ(physics().Raycast(forward, hits), 2);
  EXPECT_FLOAT_EQ(hits[1].distance, 29.5f) << "outside a batch every query reads afresh";
}

TEST_F(PhysicsTest, BatchedAndUnbatchedQueriesAgree) {
  // A fan of rays over a few turned, scaled and nested boxes.
  SceneObject& parent = world().createObject("parent");
  parent.transform().setLocalEulerAngles({10, -20, 5});
  parent.transform().setLocalScale({1.5f, 1, 2});
  // Six long, thin boxes stand side by side, pitched by -82 degrees and turned from 0 to 75
  // degrees in steps of 15, so the rays meet them at many angles.
  for (int i = 0; i < 6; ++i) {
    SceneObject& o = world().createObject("box", &parent);
    o.transform().setLocalPosition({static_cast<float>(i) - 3, 0.5f, 8});
    o.transform().setLocalEulerAngles({-82, static_cast<float>(i) * 15, 0});
    BoxVolume& b = o.addComponent<BoxVolume>();
    b.size = {0.6f, 0.25f, 6};
    b.center = {0, 0.25f, 1};
  }
  std::array<RaycastHit, 4> loose{}, batched{};
  int total = 0;
  for (int ix = -20; ix <= 20; ++ix) {
    for (int iy = -20; iy <= 20; ++iy) {
      const Ray ray{
          {0, 0, -5},
          Vector3{static_cast<float>(ix) * 0.03f, static_cast<float>(iy) * 0.03f, 1}.normalized()};
      // The unbatched query must run before the batch below is opened. That batch closes at the
      // end of each pass, so the next ray starts unbatched again.
      const int n = physics().Raycast(ray, loose, 30);
      Physics::Batch batch(physics());
      ASSERT_EQ(physics().Raycast(ray, batched, 30), n) << ix << ", " << iy;
      for (int i = 0; i < n; ++i) {
        EXPECT_EQ(batched[i].volume, loose[i].volume);
        EXPECT_FLOAT_EQ(batched[i].distance, loose[i].distance);
      }
      total += n;
    }
  }
  // Guards against an empty success: if the 41 x 41 rays all missed, both kinds of query would
  // agree without comparing a single hit.
  EXPECT_GT(total, 50) << "the fan meets the boxes";
}

} // namespace
} // namespace kalimba
