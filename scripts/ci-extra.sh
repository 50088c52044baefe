#!/usr/bin/env bash
# CI steps beyond the presets: the sources' formatting, the include edges between folders
# (README.md's list), the loaders' fuzz runs (clang, deterministic), then the comparison of the
# MIDI reader with mido on the default preset's program.
set -euo pipefail
cd "$(dirname "$0")/.."

echo "== format" >&2
bash scripts/check-format.sh

echo "== include edges" >&2
/usr/bin/python3 scripts/check-includes.py

echo "== fuzz" >&2
bash fuzz/run_fuzz.sh

echo "== midi vs mido" >&2
/usr/bin/python3 tools/midi/compare_with_mido.py --kalimba build/default/bin/kalimba
