#!/usr/bin/env bash
# Builds and runs every test: the default preset (all tests, benchmarks built but not run), the
# address+undefined preset (all but the heavy tests) and the thread preset (thread tests only);
# then builds the programs of the release preset, the optimised build a user makes, whose optimiser
# warns about what the others do not see (programs only: the tests are the default preset's).
# The address preset runs a failed test once more: at exit its leak checker stops every thread to
# scan memory, and beside the GL driver's threads that stop now and then crashes the checker
# itself ("Tracer caught signal 11") in a test that passed. A real leak or memory error fails both
# runs.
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
