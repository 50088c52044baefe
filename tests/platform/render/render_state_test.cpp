/*
 * These tests set a MeshRenderer's colour through its own field, through an applied
 * MaterialOverride and through scene text, then read back what the renderer answers. An override
 * is keyed by the integer PropertyId of a name, so the first test pins down those ids and the
 * others build on them. The last test follows one renderer from scene text into a clone to
 * separate saved state from run-time state.
 */
#include <gtest/gtest.h>

#include "platform/data/assets.h"
#include "platform/data/clone.h"
#include "platform/data/scene_file.h"
#include "platform/platform_types.h"
#include "platform/render/mesh_renderer.h"
#include "platform/render/property_id.h"
#include "tests/support/temp_folder.h"
#include "tests/support/world_fixture.h"

namespace kalimba {
namespace {

class RenderState : public testing::WorldFixture {
protected:
  // The scene text names its component type as a string, so the types are registered before a test
  // body reads it.
  RenderState() { registerPlatformTypes(); }
  const std::int32_t colorId = PropertyId("_Color");
};

TEST_F(RenderState, PropertyIdIsStablePerName) {
  EXPECT_EQ(PropertyId("_Color"), colorId);
  // The name is put together at run time, so equal ids must come from the characters and not from
  // a literal's address.
  EXPECT_EQ(PropertyId(std::string("_Col") + "or"), colorId);
  EXPECT_NE(PropertyId("_EmissionColor"), colorId);
  EXPECT_NE(colorId, 0) << "0 stays free for 'no property'";
}

TEST_F(RenderState, RendererKeepsTheValuesOfASharedOverrideAsApplied) {
  auto& a = world().createObject("a").addComponent<MeshRenderer>();
  auto& b = world().createObject("b").addComponent<MeshRenderer>();
  a.color = Color(0.5f, 0.5f, 0.5f, 1);
  EXPECT_EQ(a.ColorOf(colorId), a.color) << "nothing applied: the material's colour";

  MaterialOverride shared;
  shared.SetColor(colorId, Color::red());
  a.SetPropertyBlock(shared);
  // The same object is changed after a took it, so a stays red only if applying stored the values
  // of that moment.
  shared.SetColor(colorId, Color(0, 1, 0, 0.25f));
  b.SetPropertyBlock(shared);

  EXPECT_EQ(a.ColorOf(colorId), Color::red()) << "a later change of the override is not seen";
  EXPECT_EQ(b.ColorOf(colorId), Color(0, 1, 0, 0.25f));
  EXPECT_EQ(b.ColorOf(PropertyId("_EmissionColor")), Color::white());
  EXPECT_EQ(a.applyCount(), 1u);

  MaterialOverride other;
  other.SetColor(PropertyId("_EmissionColor"), Color::blue());
  // This override holds no value for _Color, so a falls back from red to its own color field.
  a.SetPropertyBlock(other);
  EXPECT_EQ(a.ColorOf(colorId), a.color) << "applying replaces every value, not only some";
}

TEST_F(RenderState, EnableFlagIsTheRenderersOwn) {
  auto& o = world().createObject("marker");
  auto& r = o.addComponent<MeshRenderer>();
  r.setEnabled(false);
  EXPECT_FALSE(r.enabled());
  EXPECT_TRUE(o.activeSelf());
  r.setEnabled(true);
  EXPECT_TRUE(r.isActiveAndEnabled());
}

TEST_F(RenderState, SceneFileAndCloneKeepColourAndEnableFlagButNotTheAppliedOverride) {
  testing::TempFolder content("kalimba-render-state"); // an empty content folder
  Assets assets(content.path());
  const auto roots = SceneFile::readText(world(), assets, R"({"objects": [{"name": "template",
      "components": [{"type": "MeshRenderer", "enabled": false,
                      "fields": {"mesh": "marker", "color": [1, 0, 0, 1]}}]}]})",
                                         "scene.json");
  ASSERT_EQ(roots.size(), 1u);
  auto* r = roots[0]->getComponent<MeshRenderer>();
  ASSERT_NE(r, nullptr);
  EXPECT_FALSE(r->enabled());
  EXPECT_EQ(r->mesh, "marker");
  EXPECT_EQ(r->color, Color::red());
  MaterialOverride values;
  values.SetColor(colorId, Color::green());
  // Applied before cloning, so that the source has an override the copy could wrongly inherit.
  r->SetPropertyBlock(values);

  SceneObject& copy = clone(*roots[0]);
  auto* c = copy.getComponent<MeshRenderer>();
  ASSERT_NE(c, nullptr);
  EXPECT_NE(c, r);
  EXPECT_FALSE(c->enabled());
  EXPECT_EQ(c->color, Color::red());
  EXPECT_TRUE(c->GetPropertyBlock().empty()) << "run-time state starts from the defaults";
}

} // namespace
} // namespace kalimba
