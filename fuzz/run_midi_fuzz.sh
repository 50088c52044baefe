#!/usr/bin/env bash
# Builds the MIDI loader's fuzzer with clang into build/fuzz and runs it deterministically from a
# seed corpus the tests make: the loader fixtures and the files of the mido comparison
# (abc2midi and mido output). Fixed seed and run count, so a run's result depends only on the
# code. 80000 runs take about 60 s. Usage: fuzz/run_midi_fuzz.sh [RUNS]
set -euo pipefail
cd "$(dirname "$0")/.."

runs=${1:-${KALIMBA_FUZZ_RUNS:-80000}}
build=build/fuzz

CXX=clang++ cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKALIMBA_FUZZ=ON \
  -DKALIMBA_WERROR=ON -DKALIMBA_TESTS=OFF -DKALIMBA_BENCHMARKS=OFF \
  -DKALIMBA_SANITIZE=fuzzer-no-link,address,undefined >/dev/null
cmake --build "$build" --target midi_load_fuzzer midi_seed_corpus -j "$(nproc)"

seeds=$build/midi-seeds
work=$build/midi-corpus
rm -rf "$seeds" "$work" "$build/midi-artifacts"
mkdir -p "$seeds" "$work" "$build/midi-artifacts"
"$build/bin/midi_seed_corpus" "$seeds/fixtures"
/usr/bin/python3 tools/midi/compare_with_mido.py --write-only "$seeds/tools" >/dev/null
# libFuzzer reads seed folders flat.
find "$seeds" -mindepth 2 -type f -exec sh -c 'cp "$1" "$2/$(basename "$(dirname "$1")")_$(basename "$1")"' _ {} "$seeds" \;
find "$seeds" -mindepth 1 -type d -exec rm -rf {} +

# New inputs go to an emptied folder, never into the seeds, so every run starts the same way.
# -malloc_limit_mb makes any single allocation beyond it a failure.
"$build/bin/midi_load_fuzzer" "$work" "$seeds" -seed=1 -runs="$runs" -max_len=16384 \
  -malloc_limit_mb=256 -rss_limit_mb=2048 -timeout=10 \
  -artifact_prefix="$build/midi-artifacts/" -print_final_stats=1
