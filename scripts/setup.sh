#!/usr/bin/env bash
# Installs the Debian packages the build and the test tools need, only those missing.
set -euo pipefail

packages=(
  g++ clang libclang-rt-14-dev clang-format cmake ninja-build
  libgtest-dev libgmock-dev libbenchmark-dev nlohmann-json3-dev libfmt-dev
  python3 python3-mido python3-numpy abcmidi sox
  libepoxy-dev libegl-dev libgl-dev libegl-mesa0 libgl1-mesa-dri libpng-dev
  libfreetype-dev fonts-dejavu-core
  libsdl2-dev xvfb
  libsqlite3-dev libpq-dev postgresql-15 libsodium-dev libcpp-httplib-dev libssl-dev libre2-dev libicu-dev
  libavcodec-dev libavformat-dev libswscale-dev libswresample-dev ffmpeg
  libsndfile1-dev
  zlib1g-dev
  emscripten node-acorn libstb-dev chromium nodejs
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if ((${#missing[@]})); then
  echo "setup: installing ${missing[*]}" >&2
  sudo_cmd=()
  if [[ $(id -u) -ne 0 ]]; then sudo_cmd=(sudo); fi
  "${sudo_cmd[@]}" apt-get update -q
  DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -q "${missing[@]}"
fi

# Debian's own interpreter is the one that sees the Debian Python packages.
if ! /usr/bin/python3 -c 'import mido, numpy' 2>/dev/null; then
  echo "setup: /usr/bin/python3 cannot import mido and numpy" >&2
  exit 1
fi

# The browser tests' driver (puppeteer-core, for the system's chromium) from its lockfile.
if ! command -v npm >/dev/null; then
  sudo_cmd=()
  if [[ $(id -u) -ne 0 ]]; then sudo_cmd=(sudo); fi
  DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -q npm
fi
web_tests="$(dirname "$0")/../tests/web"
if ! (cd "$web_tests" && npm ls --omit=dev >/dev/null 2>&1); then
  (cd "$web_tests" && npm ci --no-audit --no-fund)
fi
