#!/usr/bin/env bash
# Builds and runs every test: the default preset (all tests, benchmarks built but not run), the
# address+undefined preset (all but the heavy tests) and the thread preset (thread tests only).
# The default preset compiles with the release build's optimiser level (-O3, plus debug info), so
# what that optimiser warns about, and the others do not see, fails here: the release programs
# need no build of their own. Each phase prints the seconds since the start.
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
# The web page's site folder first: the default preset's browser tests serve it, and here they
# must find it.
echo "== web (${SECONDS} s)" >&2
cmake --preset web >/dev/null
cmake --build --preset web -j "$jobs"
export KALIMBA_WEB_REQUIRED=1
for preset in default asan tsan; do
  echo "== $preset (${SECONDS} s)" >&2
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset" -j "$jobs"
  ctest --preset "$preset" -j "$jobs"
done
echo "== extra steps (${SECONDS} s)" >&2
if [[ -x scripts/ci-extra.sh ]]; then
  bash scripts/ci-extra.sh
fi
echo "== done (${SECONDS} s)" >&2
