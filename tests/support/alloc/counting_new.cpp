// Replaces the global allocator of an allocation test binary, counting every allocation.
#include <atomic>
#include <cstdlib>
#include <new>

#include "tests/support/allocation_count.h"

namespace {
std::atomic<long> g_allocations{0};
}

long kalimba::testing::allocationCount() {
  return g_allocations.load();
}

void* operator new(std::size_t size) {
  g_allocations.fetch_add(1, std::memory_order_relaxed);
  if (void* p = std::malloc(size == 0 ? 1 : size))
    return p;
  throw std::bad_alloc();
}
void* operator new[](std::size_t size) {
  return operator new(size);
}
void operator delete(void* p) noexcept {
  std::free(p);
}
void operator delete[](void* p) noexcept {
  std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
  std::free(p);
}
void operator delete[](void* p, std::size_t) noexcept {
  std::free(p);
}

// Libraries loaded at run time (the GL driver's code generator) take their memory from the
// sanitizer's operator new but hand it back through this binary's exported operator delete.
// Both end in the same heap, so the address sanitizer's new/free pairing check is off in these
// binaries only.
extern "C" const char* __asan_default_options() {
  return "alloc_dealloc_mismatch=0";
}
