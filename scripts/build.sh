#!/usr/bin/env bash
# Configures and builds into build/ (or $PET_BUILD_DIR).
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${PET_BUILD_DIR:-$root/build}"
jobs="$(nproc)"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE="${PET_BUILD_TYPE:-Debug}" >/dev/null
cmake --build "$build" --parallel "$jobs"
