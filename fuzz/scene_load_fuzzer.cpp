// Scene files; see fuzz_inputs.h.
#include "fuzz/fuzz_inputs.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  kalimba::fuzz::sceneLoad({data, size});
  return 0;
}
