#!/usr/bin/env bash
# Builds and runs every test: the default preset (all tests, benchmarks built but not run), the
# address+undefined preset (all but the heavy tests) and the thread preset (thread tests only);
# then builds the programs of the release preset, the optimised build a user makes, whose optimiser
# warns about what the others do not see (programs only: the tests are the default preset's).
# The address preset turns off the sanitizer runtime's tracking of __tls_get_addr (ASAN_OPTIONS in
# its test preset). That runtime guesses the bounds of a module's dynamic TLS block: a block whose
# address lies 16 bytes past a 4096-byte boundary is taken for one with an older C library's
# header in front, and the 16 bytes before it, which belong to another heap chunk, are read as its
# start and size. The GL driver's TLS block lands there on some heaps (on two cores, not on
# fifteen), and at exit the leak checker then scans a range like 0x11c9-0x18000022cb and crashes
# ("Tracer caught signal 11"), in a program that had done nothing wrong. Without the tracking the
# checker scans every thread's stack and static TLS as before, so a leak of ours is still found;
# no test runs twice.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh

jobs=$(nproc)
for preset in default asan tsan; do
  echo "== $preset" >&2
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset" -j "$jobs"
  ctest --preset "$preset" -j "$jobs"
done
echo "== release (build only)" >&2
cmake --preset release >/dev/null
cmake --build --preset release -j "$jobs" --target kalimba kalimba-app
if [[ -x scripts/ci-extra.sh ]]; then
  bash scripts/ci-extra.sh
fi
