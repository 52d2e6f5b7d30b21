#!/usr/bin/env bash
# Configures and builds; scripts/settings.sh lists the variables that choose
# the build type, the sanitizers, the directory and the parallel jobs.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/settings.sh"
cmake -S "$pet_root" -B "$PET_BUILD_DIR" -G Ninja \
  -DCMAKE_BUILD_TYPE="$PET_BUILD_TYPE" -DPET_SANITIZE="$PET_SANITIZE" >/dev/null
cmake --build "$PET_BUILD_DIR" --parallel "$PET_JOBS"
