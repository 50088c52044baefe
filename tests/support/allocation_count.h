#pragma once

namespace kalimba::testing {

// Allocations through the global operator new so far in this binary. Only the binaries of
// *_alloc_test.cpp files count (they link tests/support/alloc/counting_new.cpp, which replaces
// the global allocator); elsewhere this is not defined.
long allocationCount();

} // namespace kalimba::testing
