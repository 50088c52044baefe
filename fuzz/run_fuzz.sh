#!/usr/bin/env bash
# Builds the fuzz targets with clang into build/fuzz and runs each deterministically from its seed
# corpus: fixed seed and run count, no reloading of the corpus folder on a timer, and no address
# randomisation where the system allows it (compared addresses steer the mutations), so a run
# repeats. Seeds:
#   midi_load    the MIDI loader tests' fixtures and the files of the mido comparison
#   tab_text     the shipped songs in their text form
#   song_load    content/songs     state_graph_load  content/graphs     scene_load  content/scenes
#   auth_request a request body of each of the account server's endpoints
# and the inputs that once failed (tests/fuzz/regressions/TARGET).
# The runs below take about 60 s for midi_load and 55 s for the others together, one core each;
# they run side by side, one per core.
# Usage: fuzz/run_fuzz.sh [TARGET...]   (default: all; KALIMBA_FUZZ_SCALE=N multiplies the runs,
# KALIMBA_JOBS sets the build's parallel jobs)
set -euo pipefail
cd "$(dirname "$0")/.."

build=build/fuzz
scale=${KALIMBA_FUZZ_SCALE:-1}
declare -A runs=([midi_load]=80000 [tab_text]=200000 [song_load]=15000 [state_graph_load]=20000
                 [scene_load]=15000 [auth_request]=100000)
# The lesson scene is about 90 KB; the others' seeds are far smaller.
declare -A max_len=([midi_load]=16384 [tab_text]=4096 [song_load]=16384 [state_graph_load]=16384
                    [scene_load]=131072 [auth_request]=20000)
targets=("$@")
[ ${#targets[@]} -gt 0 ] ||
  targets=(midi_load tab_text song_load state_graph_load scene_load auth_request)

CXX=clang++ cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKALIMBA_FUZZ=ON \
  -DKALIMBA_WERROR=ON -DKALIMBA_TESTS=OFF -DKALIMBA_BENCHMARKS=OFF \
  -DKALIMBA_SANITIZE=fuzzer-no-link,address,undefined >/dev/null
fuzzers=()
for t in "${targets[@]}"; do
  [ -n "${runs[$t]:-}" ] || { echo "run_fuzz.sh: no target $t" >&2; exit 2; }
  fuzzers+=("${t}_fuzzer")
done
cmake --build "$build" --target "${fuzzers[@]}" midi_seed_corpus tab_text_seed_corpus \
  -j "${KALIMBA_JOBS:-$(nproc)}"

seeds_of() {
  local seeds=$1
  case $2 in
    midi_load)
      "$build/bin/midi_seed_corpus" "$seeds/fixtures"
      /usr/bin/python3 tools/midi/compare_with_mido.py --write-only "$seeds/tools" >/dev/null
      # libFuzzer reads seed folders flat.
      find "$seeds" -mindepth 2 -type f \
        -exec sh -c 'cp "$1" "$2/$(basename "$(dirname "$1")")_$(basename "$1")"' _ {} "$seeds" \;
      find "$seeds" -mindepth 1 -type d -exec rm -rf {} + ;;
    tab_text) "$build/bin/tab_text_seed_corpus" "$seeds" ;;
    song_load) cp content/songs/*.json "$seeds" ;;
    state_graph_load) cp content/graphs/*.json "$seeds" ;;
    scene_load) cp content/scenes/*.json "$seeds" ;;
    auth_request)
      # The endpoint's number (auth_protocol.h's order), then its body.
      printf '\000{"email":"a@example.org","password":"secret1"}' >"$seeds/create"
      printf '\001{"email":"a@example.org","password":"secret1"}' >"$seeds/sign_in"
      printf '\003' >"$seeds/current_user"
      printf '\004{"displayName":"Ann \\u00e9","photoUrl":""}' >"$seeds/profile"
      printf '\006{"email":"a@example.org"}' >"$seeds/reset"
      printf '\007{"token":"00ff","password":"secret2"}' >"$seeds/confirm"
      printf '\001{"error":{"code":12,"message":"wrong"}}' >"$seeds/answer" ;;
  esac
  # And every input that once failed, which tests/fuzz replays in the test suite.
  if [ -d "tests/fuzz/regressions/$2" ]; then cp "tests/fuzz/regressions/$2"/* "$seeds"; fi
}

# The file loaders' scratch folders go here, so a crashed run leaves nothing outside the build.
export TMPDIR=$PWD/$build/tmp
mkdir -p "$TMPDIR"
fixed=()
if setarch "$(uname -m)" -R true 2>/dev/null; then fixed=(setarch "$(uname -m)" -R); fi

# One target's run; its output goes to its own log, its exit status to a file beside it.
run_target() {
  local t=$1
  local seeds=$build/$t-seeds work=$build/$t-corpus artifacts=$build/$t-artifacts
  rm -rf "$seeds" "$work" "$artifacts"
  mkdir -p "$seeds" "$work" "$artifacts"
  seeds_of "$seeds" "$t"
  # New inputs go to an emptied folder, never into the seeds, so every run starts the same way.
  # -malloc_limit_mb makes any single allocation beyond it a failure.
  local status=0
  "${fixed[@]}" "$build/bin/${t}_fuzzer" "$work" "$seeds" -seed=1 -runs=$((runs[$t] * scale)) \
    -reload=0 -max_len="${max_len[$t]}" -malloc_limit_mb=256 -rss_limit_mb=2048 -timeout=10 \
    -artifact_prefix="$artifacts/" -print_final_stats=1 >"$build/$t.log" 2>&1 || status=$?
  echo "$status" >"$build/$t.status"
}

# Each run is single-threaded and independent of the others: run as many at once as there are
# cores, then show the logs in order.
jobs=$(nproc)
running=0
for t in "${targets[@]}"; do
  rm -f "$build/$t.status" "$build/$t.log"
  if ((running >= jobs)); then
    wait -n || true
    running=$((running - 1))
  fi
  run_target "$t" &
  running=$((running + 1))
done
wait
failed=0
for t in "${targets[@]}"; do
  echo "== fuzz $t: ${runs[$t]} x $scale runs" >&2
  cat "$build/$t.log" >&2
  status=$(cat "$build/$t.status" 2>/dev/null || echo 1)
  if [ "$status" != 0 ]; then
    echo "fuzz $t failed (exit $status); its input is in $build/$t-artifacts" >&2
    failed=1
  fi
done
exit "$failed"
