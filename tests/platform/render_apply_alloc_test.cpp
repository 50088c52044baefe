/*
 * Replaces the global allocation functions with counting ones, then checks that setting and
 * applying an already known colour on a MeshRenderer allocates nothing. The counter is compared
 * before and after the loop, so what the set-up allocates does not matter.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>

#include "platform/render/mesh_renderer.h"
#include "platform/render/property_id.h"
#include "platform/scene/world.h"

// Counts every allocation in this binary: a marker's colour is set and applied every frame.
namespace {
std::atomic<long> allocations{0};
}

void* operator new(std::size_t size) {
  allocations.fetch_add(1, std::memory_order_relaxed);
  // malloc(0) may return null, which would be taken for a failure here, so an empty request asks
  // for one byte.
  if (void* p = std::malloc(size == 0 ? 1 : size))
    return p;
  throw std::bad_alloc();
}
void* operator new[](std::size_t size) {
  // Goes through the single-object form, so an array allocation is counted once.
  return operator new(size);
}
void operator delete(void* p) noexcept {
  std::free(p);
}
void operator delete[](void* p) noexcept {
  std::free(p);
}
// The sized forms also have to release with free, to match the malloc in operator new.
void operator delete(void* p, std::size_t) noexcept {
  std::free(p);
}
void operator delete[](void* p, std::size_t) noexcept {
  std::free(p);
}

namespace kalimba {
namespace {

TEST(RenderApplyAlloc, SettingAndApplyingAKnownColourAllocatesNothing) {
  World world;
  auto& renderer = world.createObject("marker").addComponent<MeshRenderer>();
  const std::int32_t id = PropertyId("_Color");
  MaterialOverride shared;
  shared.SetColor(id, Color::red());
  renderer.SetPropertyBlock(shared);

  const long before = allocations.load();
  for (int i = 0; i < 100; ++i) {
    shared.SetColor(id, Color(1, 0, 0, static_cast<float>(i) / 100.0f));
    renderer.SetPropertyBlock(shared);
  }
  EXPECT_EQ(allocations.load(), before);
  EXPECT_EQ(renderer.ColorOf(id).a, 0.99f);
}

} // namespace
} // namespace kalimba
