/*
 * Checks that once a colour has been set on a MaterialOverride and applied to a MeshRenderer,
 * setting and applying it again leaves the allocation count unchanged.
 */
#include <gtest/gtest.h>

#include "platform/render/mesh_renderer.h"
#include "platform/render/property_id.h"
#include "platform/scene/world.h"
#include "tests/support/allocation_count.h"

namespace kalimba {
namespace {

TEST(RenderApplyAlloc, SettingAndApplyingAKnownColourAllocatesNothing) {
  World world;
  auto& renderer = world.createObject("marker").addComponent<MeshRenderer>();
  const std::int32_t id = PropertyId("_Color");
  MaterialOverride shared;
  shared.SetColor(id, Color::red());
  renderer.SetPropertyBlock(shared);

  const long before = testing::allocationCount();
  for (int i = 0; i < 100; ++i) {
    shared.SetColor(id, Color(1, 0, 0, static_cast<float>(i) / 100.0f));
    renderer.SetPropertyBlock(shared);
  }
  EXPECT_EQ(testing::allocationCount(), before);
  // The last pass has i = 99, and 99 / 100.0f rounds to the same float as 0.99f.
  EXPECT_EQ(renderer.ColorOf(id).a, 0.99f);
}

} // namespace
} // namespace kalimba
