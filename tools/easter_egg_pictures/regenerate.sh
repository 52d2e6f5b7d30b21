#!/usr/bin/env bash
# Redraws the easter egg's pictures into assets/dev_aruv_ivi_dazo/.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
build="${PET_BUILD_DIR:-$root/build}"
cmake -S "$root" -B "$build" -G Ninja >/dev/null
cmake --build "$build" --target easter_egg_pictures >/dev/null
exec "$build/tools/easter_egg_pictures/easter_egg_pictures" --out "$root/assets/dev_aruv_ivi_dazo" "$@"
