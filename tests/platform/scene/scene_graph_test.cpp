/*
 * Objects are linked into small hierarchies, and the tests check what the links decide: which
 * components a search finds and in what order, how local transforms combine into world ones, and
 * whether a component counts as active. No frame is stepped, so each result must hold as soon as
 * the call that caused it returns.
 */
#include <gtest/gtest.h>

#include <vector>

#include "tests/support/world_fixture.h"

namespace kalimba {
namespace {

class Volume : public Component {};
class Voice : public Component {};
class Tine : public Component {
public:
  using RequiredComponents = Requires<Volume, Voice>;
};
class Marker : public Component {};

void expectNear(Vector3 a, Vector3 b, float eps = 1e-4f) {
  EXPECT_NEAR(a.x, b.x, eps);
  EXPECT_NEAR(a.y, b.y, eps);
  EXPECT_NEAR(a.z, b.z, eps);
}

class SceneGraph : public testing::WorldFixture {};

TEST_F(SceneGraph, RequiredComponentsAreAddedFirstAndNotTwice) {
  auto& o = world().createObject("tine");
  auto& existing = o.addComponent<Voice>();
  // Voice is already there, so only Volume is added before Tine, which gives the order Voice,
  // Volume, Tine.
  auto& tine = o.addComponent<Tine>();
  EXPECT_EQ(o.componentCount(), 3u);
  EXPECT_EQ(o.getComponent<Voice>(), &existing);
  EXPECT_EQ(&o.component(1), o.getComponent<Volume>()) << "the required one went first";
  EXPECT_EQ(&o.component(2), &tine);
}

TEST_F(SceneGraph, FindingComponentsDepthFirstInHierarchyOrder) {
  auto& root = world().createObject("root");
  auto& a = world().createObject("a", &root);
  auto& a1 = world().createObject("a1", &a);
  auto& b = world().createObject("b", &root);
  // The markers are added in the order a1, b, root, a, so a result in hierarchy order cannot come
  // from the order of adding.
  auto* ma1 = &a1.addComponent<Marker>();
  auto* mb = &b.addComponent<Marker>();
  auto* mroot = &root.addComponent<Marker>();
  auto* ma = &a.addComponent<Marker>();
  // This hides a and, through it, a1 from searches that do not ask for inactive objects.
  a.setActive(false);

  std::vector<Marker*> active, all;
  root.getComponentsInChildren(active);
  root.getComponentsInChildren(all, true);
  EXPECT_EQ(active, (std::vector<Marker*>{mroot, mb}));
  EXPECT_EQ(all, (std::vector<Marker*>{mroot, ma, ma1, mb}));
  EXPECT_EQ(a.getComponentInChildren<Marker>(), nullptr);
  EXPECT_EQ(a.getComponentInChildren<Marker>(true), ma);
  EXPECT_EQ(b.getComponentInParent<Marker>(), mb);
  EXPECT_EQ(a1.getComponentInParent<Marker>(true), ma1);
  EXPECT_EQ(world().find("root/a/a1"), &a1);
  EXPECT_EQ(world().find("root/c"), nullptr);
}

TEST_F(SceneGraph, ParentingComposesWorldTransformsAndKeepsWorldPosition) {
  auto& parent = world().createObject("parent");
  parent.transform().setLocalPosition({10, 0, 0});
  parent.transform().setLocalEulerAngles({0, 90, 0}); // +z turns to +x
  parent.transform().setLocalScale({2, 2, 2});
  auto& child = world().createObject("child", &parent);
  child.transform().setLocalPosition({0, 0, 1});
  // The child's (0, 0, 1) is scaled to (0, 0, 2), turned to (2, 0, 0) and moved by (10, 0, 0),
  // which gives (12, 0, 0).
  expectNear(child.transform().position(), {12, 0, 0});
  expectNear(child.transform().forward(), {1, 0, 0});
  expectNear(parent.transform().InverseTransformPoint({12, 0, 0}), {0, 0, 1});

  // By default the world placement is kept, so the parent's position and scale move into the
  // child's own local values.
  child.setParent(nullptr);
  expectNear(child.transform().position(), {12, 0, 0});
  expectNear(child.transform().lossyScale(), {2, 2, 2});
  // With false the local numbers are kept instead: (12, 0, 0) is now measured from the parent, and
  // the world position changes.
  child.setParent(&parent, false);
  expectNear(child.transform().localPosition(), {12, 0, 0});
}

TEST_F(SceneGraph, EulerAnglesReadBackAsSetUntilTheRotationChangesOtherwise) {
  auto& o = world().createObject("bone");
  // A pitch of -100 and a yaw of 370 lie outside what a conversion from a quaternion normally
  // returns, so they read back unchanged only if the angles are remembered as set.
  o.transform().setLocalEulerAngles({-100, 0, 0});
  EXPECT_EQ(o.transform().localEulerAngles(), Vector3(-100, 0, 0));
  o.transform().setLocalEulerAngles({-5, 370, 0});
  EXPECT_EQ(o.transform().localEulerAngles(), Vector3(-5, 370, 0));
  // Setting a quaternion must drop the remembered angles, or the old (-5, 370, 0) would be
  // returned for a different rotation.
  o.transform().setLocalRotation(Quaternion::Euler(0, 0, 30));
  expectNear(o.transform().localEulerAngles(), {0, 0, 30});
}

TEST_F(SceneGraph, LookAtIncludingAForwardParallelToUp) {
  auto& o = world().createObject("marker");
  o.transform().setPosition({0, 5, 0});
  o.transform().LookAt({3, 5, 4});
  // From (0, 5, 0) the offset to the target is (3, 0, 4) with length 5, hence (0.6, 0, 0.8).
  expectNear(o.transform().forward(), {0.6f, 0, 0.8f});
  expectNear(o.transform().up(), {0, 1, 0});
  o.transform().LookAt({0, 0, 0}); // straight down, parallel to up
  expectNear(o.transform().forward(), {0, -1, 0});
  EXPECT_NEAR(Vector3::Dot(o.transform().up(), {0, 0, 1}), 1.0f, 1e-4f)
      << "world forward stands in for up";
}

TEST_F(SceneGraph, ReparentingUnderAnInactiveParent) {
  auto& root = world().createObject("root");
  root.setActive(false);
  auto& loose = world().createObject("loose");
  auto& m = loose.addComponent<Marker>();
  // Loose's own flag stays on; only the new parent makes its marker inactive, so turning the root
  // on is enough to bring it back.
  loose.setParent(&root);
  EXPECT_FALSE(m.isActiveAndEnabled());
  root.setActive(true);
  EXPECT_TRUE(m.isActiveAndEnabled());
}

} // namespace
} // namespace kalimba
