#!/usr/bin/env bash
# What the running pet costs, measured as a user runs it: the release program
# on a virtual display (Xvfb 1920x1080) with a compositing manager, with 1
# and with 10 pets restored from a seeded data folder. For each run it
# prints, over a measurement window after a settling time:
#   - the CPU time of the whole process tree (the pet and every child it
#     starts, including children that ended during the window),
#   - the floor: the CPU time of `ffmpeg` alone decoding the built-in
#     character's idle clip to RGBA in real time (-re), run beside the pet in
#     the same window, and the tree's CPU as a multiple of (pets x floor),
#   - the tree's PSS (largest sample, /proc/<pid>/smaps_rollup),
#   - the GUI thread's wake-ups per second (its voluntary context switches:
#     each time it slept and was woken), and beside them how often a second
#     it was put off the processor while it could run (involuntary ones,
#     which count the machine's load more than the pet),
#   - process starts per minute per pet, and the decoder children alive;
#     below the table the same starts by kind: "play" (a looping decoder,
#     started for a play), "once" (a single pass: a first-frame decode, a
#     play of a clip whose frame count is not known yet, a thumbnail),
#     "probe" (ffprobe) and "convert" (a frame-sequence conversion).
# Each case runs in one of two cache states:
#   fresh  new data and cache folders and a fresh copy of the program's
#          assets, so no frame sequence exists yet;
#   warm   the same folders after a conversion run of one pet (bounded by
#          --convert-seconds) has made the frame sequences.
#
# Usage: tools/bench/pet_cost.sh [options]
#   --pets "1 10"          pet counts to run (default "1 10")
#   --seconds N            measurement window in seconds (default 60)
#   --settle N             seconds between launch and the window (default 20)
#   --states "fresh warm"  cache states to run, in this order (default both)
#   --convert-seconds N    bound of the conversion run before "warm" (default 900)
#   --read-only-assets     make the program's assets copy read-only, as in an
#                          installed program
#   --cores N              run the pet, its children, the floor and the job
#                          below on the first N processors only (default: all)
#   --beside N             before the conversion run, measure what the
#                          conversion takes from a CPU-bound job of the
#                          user's: `stress-ng --cpu N` at normal priority, its
#                          throughput beside a fresh pet that converts
#                          nothing and beside a fresh pet's conversion, each
#                          against the job alone just before and after, each
#                          run over --beside-seconds
#   --beside-seconds N     length of each job run (default 30)
#   --keep DIR             work in DIR and leave it behind (logs/ holds each
#                          run's pet log, home/ the data and cache folders);
#                          a DIR from an earlier run keeps its converted state
#
#   PET_RUN_BINARY  run this program file instead of building the release
#                   build (the same build as ./run.sh makes)
#   PET_JOBS        parallel jobs of that build (default: every core)
#
# The program is copied with its assets into the work folder, so it runs as
# an installed program, and frame sequences written beside the videos land in
# that copy, never in the source tree. `ffmpeg` and `ffprobe` reach the
# program through small wrappers that append one line per start to a file
# (starts.log: seconds since boot, then the command line) before they exec
# the real program: that counts every start, however short.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"

pets_list="1 10"
seconds=60
settle=20
states="fresh warm"
convert_seconds=900
read_only_assets=0
keep=""
cores=""
beside=0
beside_seconds=30
while (($#)); do
  case "$1" in
    --pets) pets_list="$2"; shift 2 ;;
    --seconds) seconds="$2"; shift 2 ;;
    --settle) settle="$2"; shift 2 ;;
    --states) states="$2"; shift 2 ;;
    --convert-seconds) convert_seconds="$2"; shift 2 ;;
    --read-only-assets) read_only_assets=1; shift ;;
    --cores) cores="$2"; shift 2 ;;
    --beside) beside="$2"; shift 2 ;;
    --beside-seconds) beside_seconds="$2"; shift 2 ;;
    --keep) keep="$2"; shift 2 ;;
    -h | --help) sed -n '2,/^set -euo/p' "${BASH_SOURCE[0]}" | sed '$d; s/^# \{0,1\}//'; exit 0 ;;
    *) echo "unknown option: $1 (see --help)" >&2; exit 2 ;;
  esac
done
for state in $states; do
  case "$state" in
    fresh | warm) ;;
    *) echo "unknown cache state: $state (fresh or warm)" >&2; exit 2 ;;
  esac
done

# Runs a command on the chosen processors (all of them without --cores).
pinned=()
if [ -n "$cores" ]; then
  ((cores >= 1 && cores <= $(nproc))) || { echo "--cores must be 1..$(nproc)" >&2; exit 2; }
  pinned=(taskset -c "0-$((cores - 1))")
fi
if ((beside > 0)) && ! command -v stress-ng >/dev/null; then
  echo "--beside needs stress-ng (apt-get install stress-ng)" >&2
  exit 2
fi

binary="${PET_RUN_BINARY:-}"
if [ -z "$binary" ]; then
  "$root/scripts/install_deps.sh"
  build_dir="$root/build-release"
  cmake -S "$root" -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=Release -DPET_SANITIZE= \
    -DPET_BUILD_TESTS=OFF -DPET_BUILD_TOOLS=OFF >/dev/null
  cmake --build "$build_dir" --parallel "${PET_JOBS:-$(nproc)}" --target kyv-pet
  binary="$build_dir/app/kyv-pet"
fi
[ -x "$binary" ] || { echo "not an executable: $binary" >&2; exit 1; }

ffmpeg_bin="$(command -v ffmpeg)"
ffprobe_bin="$(command -v ffprobe)"
character_assets="$root/assets"
idle_clip="$(find "$character_assets/characters/vurodadu/videos/idle" -name '*.webm' | head -n1)"
[ -n "$idle_clip" ] || { echo "no idle clip under $character_assets" >&2; exit 1; }
clips_total="$(find "$character_assets/characters/vurodadu/videos" -name '*.webm' | wc -l)"
tick_hz="$(getconf CLK_TCK)"

if [ -n "$keep" ]; then
  work="$(mkdir -p "$keep" && cd "$keep" && pwd)"
else
  work="$(mktemp -d /tmp/kyv-pet-bench.XXXXXX)"
fi

xvfb_pid="" compositor_pid="" pet_pid="" floor_pid=""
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
  stop "$pet_pid"
  stop "$floor_pid"
  stop "$compositor_pid"
  stop "$xvfb_pid"
  if [ -z "$keep" ]; then
    chmod -R u+w "$work" 2>/dev/null || true
    rm -rf "$work"
  fi
}
trap 'cleanup; exit 130' INT
trap 'cleanup; exit 143' TERM
trap cleanup EXIT

# --- the display -------------------------------------------------------------
display_file="$work/display"
: >"$display_file"
Xvfb -displayfd 3 -screen 0 1920x1080x24 -nolisten tcp 3>"$display_file" 2>/dev/null &
xvfb_pid=$!
for _ in $(seq 600); do
  [ -s "$display_file" ] && break
  kill -0 "$xvfb_pid" 2>/dev/null || { echo "Xvfb did not start" >&2; exit 1; }
  sleep 0.1
done
[ -s "$display_file" ] || { echo "Xvfb not ready within 60 s" >&2; exit 1; }
export DISPLAY=":$(head -n1 "$display_file")"
unset WAYLAND_DISPLAY
export QT_QPA_PLATFORM=xcb
# The private display has no session bus, and the developer's must not be used.
export DBUS_SESSION_BUS_ADDRESS="disabled:"
xcompmgr 2>/dev/null &
compositor_pid=$!

# --- the installed copy and the start counters --------------------------------
app_dir="$work/app"
starts_file="$work/starts.log"
mkdir -p "$work/wrappers"
for tool in ffmpeg ffprobe; do
  real="$ffmpeg_bin"
  [ "$tool" = ffprobe ] && real="$ffprobe_bin"
  cat >"$work/wrappers/$tool" <<EOF
#!/bin/sh
read -r up _ </proc/uptime
printf '%s %s\n' "\$up" "$tool \$*" >>"$starts_file"
exec "$real" "\$@"
EOF
  chmod +x "$work/wrappers/$tool"
done
export KYV_PET_FFMPEG="$work/wrappers/ffmpeg"
export KYV_PET_FFPROBE="$work/wrappers/ffprobe"

# A fresh copy of the program and its assets, and empty data and cache
# folders: no frame sequence, no first-frame cache, no metadata cache.
fresh_state() {
  chmod -R u+w "$app_dir" 2>/dev/null || true
  rm -rf "$app_dir" "$work/home"
  mkdir -p "$app_dir" "$work/home/config" "$work/home/cache"
  cp -r "$character_assets" "$app_dir/assets"
  # A program run from the build tree converts beside the source videos;
  # those frames are not part of the program.
  find "$app_dir/assets" -type d -name frameseq -prune -exec rm -rf {} +
  if ((read_only_assets)); then
    chmod -R a-w "$app_dir/assets"
  fi
}
export XDG_CONFIG_HOME="$work/home/config"
export XDG_CACHE_HOME="$work/home/cache"

# The data folder the program reads: the active-pet set names slots
# 0..n-1 and each slot's profile stands its pet at its own place along the
# bottom of the screen, so that the pets start apart.
seed_pets() {
  local n="$1" data slot rx slots=""
  data="$(find "$XDG_CONFIG_HOME" -mindepth 1 -maxdepth 1 -type d -name 'kyv-pet*' | head -n1)"
  [ -n "$data" ] || data="$XDG_CONFIG_HOME/kyv-pet-standalone-webm-chat"
  mkdir -p "$data"
  for ((slot = 0; slot < n; slot++)); do
    rx="$(awk -v i="$slot" -v n="$n" 'BEGIN { printf "%.4f", (i + 0.5) / n }')"
    printf '{"version": 4, "rx": %s, "ry": 0.85, "facing": "right"}\n' "$rx" \
      >"$data/config-slot-$slot.json"
    slots+="${slots:+, }$slot"
  done
  for ((slot = n; slot <= 128; slot++)); do
    rm -f "$data/config-slot-$slot.json"
  done
  printf '{"version": 2, "slots": [%s]}\n' "$slots" >"$data/overlay-active-pets.json"
}

# --- /proc readings ------------------------------------------------------------
# Every process below $1 (not $1 itself), one pid a line.
descendants() {
  ps -e -o pid=,ppid= | awk -v root="$1" '
    { parent[$1] = $2; pids[NR] = $1 }
    END {
      found[root] = 1; grew = 1
      while (grew) {
        grew = 0
        for (i in pids) {
          p = pids[i]
          if (!(p in found) && (parent[p] in found)) { found[p] = 1; grew = 1 }
        }
      }
      for (p in found) if (p != root) print p
    }'
}

# Clock ticks of a process and of its children that it has reaped:
# utime + stime + cutime + cstime; 0 when it is gone.
ticks_of() {
  local line rest
  { read -r line <"/proc/$1/stat"; } 2>/dev/null || { echo 0; return; }
  rest="${line##*) }"
  # shellcheck disable=SC2086
  set -- $rest
  echo $((${12} + ${13} + ${14} + ${15}))
}

# Clock ticks of the process itself: utime + stime; 0 when it is gone.
own_ticks_of() {
  local line rest
  { read -r line <"/proc/$1/stat"; } 2>/dev/null || { echo 0; return; }
  rest="${line##*) }"
  # shellcheck disable=SC2086
  set -- $rest
  echo $((${12} + ${13}))
}

# The kind of a child by its command line, as starts_by_kind names them.
kind_of() {
  local args
  { args="$(tr '\0' ' ' <"/proc/$1/cmdline")"; } 2>/dev/null || { echo gone; return; }
  case "$args" in
    *ffprobe*) echo probe ;;
    *-stream_loop*) echo play ;;
    *"-c:v png"*) echo convert ;;
    *ffmpeg*) echo once ;;
    *) echo other ;;
  esac
}

# The tree's CPU in ticks: the root (its reaped children included) and every
# live or not yet reaped process below it. Children first: one reaped in
# between would otherwise be lost from both readings.
tree_ticks() {
  local total=0 pid
  for pid in $(descendants "$1"); do
    total=$((total + $(ticks_of "$pid")))
  done
  echo $((total + $(ticks_of "$1")))
}

# The tree's proportional set size in kB.
tree_pss_kb() {
  local total=0 pid kb
  for pid in "$1" $(descendants "$1"); do
    kb="$(awk '/^Pss:/ { print $2; exit }' "/proc/$pid/smaps_rollup" 2>/dev/null || true)"
    total=$((total + ${kb:-0}))
  done
  echo "$total"
}

# Decoder children alive below $1 now.
decoders_alive() {
  local count=0 pid comm
  for pid in $(descendants "$1"); do
    { read -r comm <"/proc/$pid/comm"; } 2>/dev/null || continue
    [[ "$comm" == ffmpeg* || "$comm" == ffprobe* ]] && count=$((count + 1))
  done
  echo "$count"
}

converted_clips() {
  find "$app_dir/assets" "$XDG_CACHE_HOME" -path '*frameseq*' -name meta.json \
    -not -path '*.tmp/*' 2>/dev/null | wc -l
}

starts_now() {
  if [ -f "$starts_file" ]; then wc -l <"$starts_file"; else echo 0; fi
}

# Starts per minute per pet by kind, for lines $1+1..$2 of the start log.
starts_by_kind() {
  local from="$1" to="$2" secs="$3" pets="$4"
  [ -f "$starts_file" ] || { echo "play 0.0  once 0.0  probe 0.0  convert 0.0"; return; }
  sed -n "$((from + 1)),${to}p" "$starts_file" | awk -v secs="$secs" -v pets="$pets" '
    $2 == "ffprobe" { n["probe"]++; next }
    / -stream_loop / { n["play"]++; next }
    / -c:v png / { n["convert"]++; next }
    { n["once"]++ }
    END {
      scale = 60 / secs / pets
      printf "play %.1f  once %.1f  probe %.1f  convert %.1f\n", n["play"] * scale,
        n["once"] * scale, n["probe"] * scale, n["convert"] * scale
    }'
}

# Context switches of the pet's GUI thread (its main thread: tid = pid):
# $2 is "voluntary" (it slept) or "nonvoluntary" (it was preempted).
gui_switches() {
  awk -v kind="$2" '$1 == kind "_ctxt_switches:" { n += $2 } END { print n + 0 }' \
    "/proc/$1/task/$1/status" 2>/dev/null || echo 0
}

seconds_of() { awk -v t="$1" -v hz="$tick_hz" 'BEGIN { printf "%.1f", t / hz }'; }

# The program file is copied anew each time: a kept work folder keeps its
# converted state, not an older program.
start_pet() {
  cp "$binary" "$app_dir/kyv-pet"
  "${pinned[@]}" "$app_dir/kyv-pet" >"$work/pet-stdout.log" 2>&1 &
  pet_pid=$!
}

# The pet ends through its quit steps; its log is kept as logs/<name>.log.
end_pet() {
  local name="$1" log
  stop "$pet_pid"
  log="$(find "$XDG_CONFIG_HOME" -name "pet-$pet_pid.log" | head -n1)"
  mkdir -p "$work/logs"
  [ -z "$log" ] || cp "$log" "$work/logs/$name.log"
  pet_pid=""
}

# --- one measured run ------------------------------------------------------------
results=()
kinds=()
splits=()
measure() {
  local state="$1" pets="$2"
  local t0 t1 f0 f1 s0 s1 o0 o1 w0 w1 p0 p1 peak=0 pss alive sum_alive=0 samples=0 elapsed pid kind ticks
  # The children's CPU by kind, sampled each second: per child the ticks at
  # its first and last sighting in the window, so a child's last second
  # before it ends is missed (an attribution, not the total).
  local -A child_kind=() child_first=() child_last=()
  seed_pets "$pets"
  echo "== $state cache, $pets pet(s): settling ${settle} s, then measuring ${seconds} s" >&2
  start_pet
  "${pinned[@]}" "$ffmpeg_bin" -hide_banner -nostdin -nostats -loglevel error -c:v libvpx-vp9 -threads 1 \
    -re -stream_loop -1 -i "$idle_clip" -map 0:v:0 -an -sn -f rawvideo -pix_fmt rgba \
    -y /dev/null &
  floor_pid=$!
  sleep "$settle"
  kill -0 "$pet_pid" 2>/dev/null || { echo "the pet ended during the settling time" >&2; exit 1; }
  t0="$(tree_ticks "$pet_pid")"
  o0="$(own_ticks_of "$pet_pid")"
  w0="$(gui_switches "$pet_pid" voluntary)"
  p0="$(gui_switches "$pet_pid" nonvoluntary)"
  f0="$(ticks_of "$floor_pid")"
  s0="$(starts_now)"
  for pid in $(descendants "$pet_pid"); do
    child_first[$pid]="$(ticks_of "$pid")"
  done
  SECONDS=0
  while ((SECONDS < seconds)); do
    sleep 1
    for pid in $(descendants "$pet_pid"); do
      [ -n "${child_kind[$pid]:-}" ] || child_kind[$pid]="$(kind_of "$pid")"
      [ -n "${child_first[$pid]:-}" ] || child_first[$pid]=0
      # A child reaped since the listing reads 0: its last reading stands.
      ticks="$(ticks_of "$pid")"
      ((ticks < ${child_last[$pid]:-0})) || child_last[$pid]="$ticks"
    done
    alive="$(decoders_alive "$pet_pid")"
    sum_alive=$((sum_alive + alive))
    samples=$((samples + 1))
    if ((samples % 5 == 1)); then
      pss="$(tree_pss_kb "$pet_pid")"
      ((pss > peak)) && peak="$pss"
    fi
  done
  t1="$(tree_ticks "$pet_pid")"
  o1="$(own_ticks_of "$pet_pid")"
  w1="$(gui_switches "$pet_pid" voluntary)"
  p1="$(gui_switches "$pet_pid" nonvoluntary)"
  f1="$(ticks_of "$floor_pid")"
  s1="$(starts_now)"
  elapsed="$SECONDS"
  pss="$(tree_pss_kb "$pet_pid")"
  ((pss > peak)) && peak="$pss"
  alive="$(decoders_alive "$pet_pid")"
  stop "$floor_pid"
  floor_pid=""
  end_pet "$state-$pets"
  kinds+=("$(printf '%-6s %4d  ' "$state" "$pets")$(starts_by_kind "$s0" "$s1" "$elapsed" "$pets")")
  local -A by_kind=([play]=0 [once]=0 [probe]=0 [convert]=0 [other]=0)
  for pid in "${!child_last[@]}"; do
    kind="${child_kind[$pid]}"
    [ -n "${by_kind[$kind]+set}" ] || continue
    by_kind[$kind]=$((by_kind[$kind] + child_last[$pid] - child_first[$pid]))
  done
  splits+=("$(printf '%-6s %4d  ' "$state" "$pets")$(awk -v hz="$tick_hz" -v own=$((o1 - o0)) \
    -v play="${by_kind[play]}" -v once="${by_kind[once]}" -v probe="${by_kind[probe]}" \
    -v convert="${by_kind[convert]}" -v other="${by_kind[other]}" 'BEGIN {
      printf "pet %.1f  play %.1f  once %.1f  probe %.1f  convert %.1f  other %.1f\n",
        own / hz, play / hz, once / hz, probe / hz, convert / hz, other / hz
    }')")
  results+=("$(awk -v state="$state" -v pets="$pets" -v tree=$((t1 - t0)) -v floor=$((f1 - f0)) \
    -v hz="$tick_hz" -v secs="$elapsed" -v pss="$peak" -v starts=$((s1 - s0)) \
    -v alive_end="$alive" -v alive_sum="$sum_alive" -v samples="$samples" \
    -v wakes=$((w1 - w0)) -v preempts=$((p1 - p0)) 'BEGIN {
      tree_s = tree / hz; floor_s = floor / hz
      ratio = floor_s > 0 ? sprintf("%.2f", tree_s / (pets * floor_s)) : "n/a"
      printf "%-6s %4d %10.1f %9.1f %7.1f%% %8s %8.0f %9.0f %9.0f %12.1f %8.1f %6d\n", state,
        pets, tree_s, floor_s, 100 * tree_s / secs, ratio, pss / 1024, wakes / secs,
        preempts / secs, starts * 60 / secs / pets, alive_sum / samples, alive_end
    }')")
}

# One pet runs until every clip of the built-in character has its frame
# sequence, or the bound is reached. A start whose provisioning round leaves
# clips for the next start is ended and the pet started again.
convert_run() {
  local started=$SECONDS done_count starts=0 log
  seed_pets 1
  echo "== conversion run: one pet until all $clips_total clips are converted" \
    "(at most ${convert_seconds} s)" >&2
  while ((SECONDS - started < convert_seconds)); do
    start_pet
    starts=$((starts + 1))
    while ((SECONDS - started < convert_seconds)); do
      sleep 5
      kill -0 "$pet_pid" 2>/dev/null || break
      done_count="$(converted_clips)"
      ((done_count >= clips_total)) && break
      log="$(find "$XDG_CONFIG_HOME" -name "pet-$pet_pid.log" | head -n1)"
      [ -n "$log" ] && grep -q "留到下次启动" "$log" && break
    done
    end_pet "convert-$starts"
    done_count="$(converted_clips)"
    ((done_count >= clips_total)) && break
  done
  conversion_note="conversion run: $done_count of $clips_total clips converted in"
  conversion_note+=" $((SECONDS - started)) s over $starts start(s)"
  echo "$conversion_note" >&2
}

# The CPU-bound job's throughput in bogo operations per second over
# --beside-seconds.
job_rate() {
  local report="$work/job.yaml"
  rm -f "$report"
  "${pinned[@]}" stress-ng --cpu "$beside" --timeout "${beside_seconds}s" --metrics-brief \
    --yaml "$report" >/dev/null 2>&1
  awk '/bogo-ops-per-second-real-time:/ { print $2; exit }' "$report"
}

# The job's rate while the pet runs, with the pet tree's share of the
# job's processors in the same window after it ("rate share%").
job_rate_beside_pet() {
  local t0 t1 rate
  t0="$(tree_ticks "$pet_pid")"
  SECONDS=0
  rate="$(job_rate)"
  t1="$(tree_ticks "$pet_pid")"
  echo "$rate $(awk -v t=$((t1 - t0)) -v hz="$tick_hz" -v s="$SECONDS" -v n="$beside" \
    'BEGIN { printf "%.1f", 100 * t / hz / (s > 0 ? s : 1) / n }')"
}

# The job alone; beside a fresh pet that converts nothing (PET_FRAMESEQ=0:
# what its playback takes), from 10 s after its start; and beside a fresh
# pet from the moment its first conversion child starts (playback and
# conversion). The conversion must still be running when the job ends, or
# its figure would count time without it. The job runs alone again between
# and after those runs, and each is compared with the mean of the runs
# alone around it: a machine whose speed drifts would otherwise show the
# drift as the pet's cost.
beside_run() {
  local alone1 alone2 alone3 playing with converting started_line
  echo "== beside job: stress-ng --cpu $beside alone for ${beside_seconds} s" >&2
  alone1="$(job_rate)"
  fresh_state
  seed_pets 1
  echo "== beside job: the same beside a fresh pet that converts nothing" >&2
  PET_FRAMESEQ=0 start_pet
  sleep 10
  playing="$(job_rate_beside_pet)"
  end_pet beside-playing
  echo "== beside job: alone again" >&2
  alone2="$(job_rate)"
  fresh_state
  seed_pets 1
  echo "== beside job: the same beside a fresh pet's conversion" >&2
  : >"$starts_file"
  start_pet
  SECONDS=0
  started_line=""
  while ((SECONDS < 120)); do
    started_line="$(grep -m1 -- '-c:v png' "$starts_file" 2>/dev/null || true)"
    [ -n "$started_line" ] && break
    sleep 0.2
  done
  [ -n "$started_line" ] || { echo "no conversion started within 120 s" >&2; exit 1; }
  with="$(job_rate_beside_pet)"
  converting="$(converted_clips)"
  end_pet beside-converting
  echo "== beside job: alone again" >&2
  alone3="$(job_rate)"
  # "rate share" against the mean of the two runs alone around it.
  drop() {
    awk -v a="$2" -v b="$3" -v r="${1% *}" -v share="${1#* }" 'BEGIN {
      base = (a + b) / 2
      printf "%.0f (%+.1f %% against %.0f alone around it; the pet tree took %s %% of those processors)",
        r, 100 * (r - base) / base, base, share
    }'
  }
  beside_note="beside job: stress-ng --cpu $beside alone at ${alone1}, ${alone2} and ${alone3} bogo ops/s;"
  beside_note+=" beside a pet converting nothing $(drop "$playing" "$alone1" "$alone2");"
  beside_note+=" beside a converting pet $(drop "$with" "$alone2" "$alone3");"
  beside_note+=" $converting of $clips_total clips converted when the job ended"
  ((converting < clips_total)) || beside_note+=" (the conversion ended before the job: a longer run is needed)"
  echo "$beside_note" >&2
}

conversion_note=""
beside_note=""
for state in $states; do
  if [ "$state" = warm ]; then
    if ((beside > 0)); then
      beside_run
      fresh_state
    elif [ ! -d "$app_dir/assets" ]; then
      fresh_state
    fi
    convert_run
  fi
  for pets in $pets_list; do
    [ "$state" = fresh ] && fresh_state
    measure "$state" "$pets"
  done
done

echo
echo "kyv-pet cost: $(basename "$binary") from $binary; window ${seconds} s after ${settle} s;" \
  "${cores:-$(nproc)} of $(nproc) cores, load average $(cut -d' ' -f1-3 /proc/loadavg) at the end"
[ -n "$conversion_note" ] && echo "$conversion_note"
[ -n "$beside_note" ] && echo "$beside_note"
echo "tree = the pet and all its children; floor = one ffmpeg decoding the idle clip in real time"
echo "(ratio = tree / (pets x floor)); GUI wk/s = the pet's GUI thread woken per second;"
echo "GUI pre/s = the same thread preempted per second; starts = processes started per minute per pet"
printf '%-6s %4s %10s %9s %8s %8s %8s %9s %9s %12s %8s %6s\n' state pets "tree cpu s" "floor s" \
  "tree/core" ratio "PSS MB" "GUI wk/s" "GUI pre/s" "starts/min" "decoders" "at end"
printf '%s\n' "${results[@]}"
echo
echo "starts/min per pet by kind (play = looping decoder, once = single pass: first frame,"
echo "play of a clip not yet probed or thumbnail; probe = ffprobe; convert = frame sequence)"
printf '%s\n' "${kinds[@]}"
echo
echo "CPU seconds in the window by process: pet = the pet process alone; the children by kind,"
echo "sampled each second (a child's last second before it ends is missed)"
printf '%s\n' "${splits[@]}"
[ -n "$keep" ] && echo "work folder kept: $work"
exit 0
