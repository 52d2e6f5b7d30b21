#!/usr/bin/env bash
# Redraws the chat wallpapers into assets/chat/.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
build="${PET_BUILD_DIR:-$root/build}"
cmake -S "$root" -B "$build" -G Ninja >/dev/null
cmake --build "$build" --target chat_wallpapers >/dev/null
exec "$build/tools/chat_wallpapers/chat_wallpapers" --out "$root/assets/chat" "$@"
