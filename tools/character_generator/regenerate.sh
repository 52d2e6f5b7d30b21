#!/usr/bin/env bash
# Rebuilds the built-in character's clips and sidecars from the drawings:
#   tools/character_generator/regenerate.sh            # everything
#   tools/character_generator/regenerate.sh --contact-sheet /tmp/sheet.png
# Extra arguments go to the generator (--jobs N, --crf N, --only NAME ...).
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
build="${PET_BUILD_DIR:-$root/build}"
cmake -S "$root" -B "$build" -G Ninja >/dev/null
cmake --build "$build" --target character_generator >/dev/null
generator="$build/tools/character_generator/character_generator"
if [[ "${1:-}" == "--contact-sheet" ]]; then
    exec "$generator" "$@"
fi
out="$root/assets/characters/vurodadu"
if [[ " $* " != *" --only "* ]]; then
    # A full run starts clean so that no renamed clip stays behind.
    rm -rf "$out/videos"
fi
# One-shot clips must start and end on the idle pose.
"$generator" --check-rest
exec "$generator" --out "$out" --jobs "$(nproc)" "$@"
