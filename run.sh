#!/usr/bin/env bash
# Starts the pet. On a fresh Debian 12 machine it first installs what is
# missing (the same script as ./test.sh) and builds the release build.
#
# On a desktop (DISPLAY set) the pet runs there. Without a display it runs on
# a virtual display of its own with a compositing manager (Xvfb + xcompmgr)
# and writes a screenshot of the whole screen every few seconds into a
# folder it names on start. Ctrl+C stops the pet, the compositor and the
# display. Arguments are passed to the pet (for example --slot 3).
#
#   PET_RUN_BINARY        run this program file instead of building one
#   PET_RUN_SHOTS_DIR     the screenshot folder (default: a new one in /tmp)
#   PET_RUN_SHOT_SECONDS  seconds between screenshots (default 5)
#   PET_RUN_SCREEN        size of the virtual screen (default 1920x1080)
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"

binary="${PET_RUN_BINARY:-}"
if [ -z "$binary" ]; then
  "$root/scripts/install_deps.sh"
  build_dir="$root/build-release"
  cmake -S "$root" -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=Release -DPET_SANITIZE= \
    -DPET_BUILD_TESTS=OFF -DPET_BUILD_TOOLS=OFF >/dev/null
  cmake --build "$build_dir" --parallel "${PET_JOBS:-$(nproc)}" --target kyv-pet
  binary="$build_dir/app/kyv-pet"
fi

if [ -n "${DISPLAY:-}" ]; then
  exec "$binary" "$@"
fi

screen="${PET_RUN_SCREEN:-1920x1080}"
interval="${PET_RUN_SHOT_SECONDS:-5}"
shots="${PET_RUN_SHOTS_DIR:-}"
if [ -z "$shots" ]; then
  shots="$(mktemp -d /tmp/kyv-pet-shots.XXXXXX)"
fi
mkdir -p "$shots"

xvfb_pid="" compositor_pid="" pet_pid="" shooter_pid=""
display_file="$(mktemp /tmp/kyv-pet-display.XXXXXX)"

# TERM first, KILL after 10 s; the process is reaped either way.
stop() {
  local pid="$1"
  [ -n "$pid" ] || return 0
  kill -TERM "$pid" 2>/dev/null || return 0
  for _ in $(seq 100); do
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
  done
  kill -KILL "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
}

cleanup() {
  trap - INT TERM EXIT
  # The pet first, so that it quits while its display still exists.
  stop "$pet_pid"
  stop "$shooter_pid"
  stop "$compositor_pid"
  stop "$xvfb_pid"
  rm -f "$display_file"
}
trap 'cleanup; exit 130' INT
trap 'cleanup; exit 143' TERM
trap cleanup EXIT

# The compositor and the pet get a signal when this script ends however it
# ends (even killed outright), so neither outlives it. (An array, not a
# function: a function would run in a subshell of its own, which would then
# be the parent that has to die.)
with_parent=(setpriv --pdeathsig TERM --)

# -displayfd picks a free display number and writes it once the server
# accepts connections. -terminate ends the server when its last client has
# gone: a killed script takes the display along only after the pet, which
# would otherwise lose its display while it is still quitting.
# A session of its own: Ctrl+C in a terminal signals the whole foreground
# process group, and a display gone at once would break the pet's quit.
# -br: a plain black root, so that the pet stands out in the screenshots.
setsid Xvfb -terminate -br -displayfd 3 -screen 0 "${screen}x24" -nolisten tcp \
  3>"$display_file" &
xvfb_pid=$!
for _ in $(seq 600); do
  [ -s "$display_file" ] && break
  kill -0 "$xvfb_pid" 2>/dev/null || { echo "The virtual display did not start" >&2; exit 1; }
  sleep 0.1
done
[ -s "$display_file" ] || { echo "The virtual display was not ready within 60 s" >&2; exit 1; }
display=":$(head -n1 "$display_file")"
export DISPLAY="$display"
unset WAYLAND_DISPLAY QT_QPA_PLATFORM

"${with_parent[@]}" xcompmgr &
compositor_pid=$!

# Each picture is written under a hidden name and renamed, so a reader of
# the folder never sees half a file.
shoot_loop() {
  local child="" n=0 name
  trap '[ -z "$child" ] || kill "$child" 2>/dev/null; exit 0' TERM
  # $$ stays the script's pid in this subshell: stop once the script is gone.
  while kill -0 "$$" 2>/dev/null; do
    n=$((n + 1))
    name="$(printf 'shot-%05d.png' "$n")"
    ffmpeg -nostdin -loglevel error -f x11grab -video_size "$screen" -i "$display" \
      -frames:v 1 -y "$shots/.$name" &
    child=$!
    if wait "$child" && [ -s "$shots/.$name" ]; then
      mv -f "$shots/.$name" "$shots/$name"
    fi
    sleep "$interval" &
    child=$!
    wait "$child" || true
  done
}

"${with_parent[@]}" "$binary" "$@" &
pet_pid=$!
shoot_loop &
shooter_pid=$!

echo "The pet runs on virtual display $display (no desktop); a screenshot every ${interval} s goes to: $shots"
echo "Press Ctrl+C to stop"

code=0
wait "$pet_pid" || code=$?
pet_pid=""
echo "The pet has ended (exit code $code)"
exit "$code"
