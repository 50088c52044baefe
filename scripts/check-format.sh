#!/usr/bin/env bash
# Checks that every tracked C++ source is formatted by .clang-format, without changing any file.
# Formatting differs between clang-format releases, so the check uses Debian's clang-format 14.
# To fix what it reports: clang-format-14 -i FILE...
set -euo pipefail
cd "$(dirname "$0")/.."

tool=$(command -v clang-format-14 || command -v clang-format || true)
if [[ -z $tool ]] || ! "$tool" --version | grep -q 'version 14\.'; then
  echo "check-format: needs clang-format 14 (bash scripts/setup.sh installs it)" >&2
  exit 1
fi

mapfile -t files < <(git ls-files -- '*.h' '*.cpp')
if ((${#files[@]} == 0)); then
  echo "check-format: no tracked sources found" >&2
  exit 1
fi

# One run over every file is the common case; only when it finds a difference are the files
# checked one by one, to name them.
if "$tool" --dry-run --Werror "${files[@]}" 2>/dev/null; then
  echo "check-format: ${#files[@]} files formatted" >&2
  exit 0
fi

bad=()
for f in "${files[@]}"; do
  if ! "$tool" --dry-run --Werror "$f" 2>/dev/null; then
    bad+=("$f")
  fi
done

if ((${#bad[@]})); then
  printf 'check-format: not formatted: %s\n' "${bad[@]}" >&2
  echo "check-format: ${#bad[@]} of ${#files[@]} files differ from .clang-format" >&2
  exit 1
fi
echo "check-format: ${#files[@]} files formatted" >&2
