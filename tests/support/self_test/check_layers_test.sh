#!/usr/bin/env bash
# The layer check's own test: on a copy of the tree it must pass, then fail
# on each fault planted in a fresh copy and name it. A check that misses a
# fault would let every later one through.
#   check_layers_test.sh [--show]   --show prints the check's output per case
set -euo pipefail
source_root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../../.." && pwd)"
show=0
[ "${1:-}" = "--show" ] && show=1
scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT

# A fresh copy of what the check reads: the table, the CMake files, the
# sources of app/ and pet/, the scripts.
fresh_copy() {
  rm -rf "$scratch/tree"
  mkdir -p "$scratch/tree"
  (cd "$source_root" && cp -r README.md CMakeLists.txt scripts app pet "$scratch/tree/")
}

failures=0
# expect <name> <pass|fail> <text the output must hold>
expect() {
  local name="$1" outcome="$2" wanted="$3" output status=0
  output="$("$scratch/tree/scripts/check_layers.sh" 2>&1)" || status=$?
  if ((show)); then
    printf -- '--- %s (exit %d)\n%s\n' "$name" "$status" "$output"
  fi
  if [ "$outcome" = pass ] && ((status != 0)); then
    printf 'FAIL %s: the check failed on a sound tree:\n%s\n' "$name" "$output" >&2
    failures=$((failures + 1))
  elif [ "$outcome" = fail ] && ((status == 0)); then
    printf 'FAIL %s: the check passed\n' "$name" >&2
    failures=$((failures + 1))
  elif [[ "$output" != *"$wanted"* ]]; then
    printf 'FAIL %s: the output does not say "%s":\n%s\n' "$name" "$wanted" "$output" >&2
    failures=$((failures + 1))
  fi
}

fresh_copy
expect "the tree as it is" pass "Layer check passed"

# base may use platform; a row letting platform use base closes a cycle.
fresh_copy
sed -i -E '/^\| `pet\/platform\/`/ s/\| nothing of ours \|$/| base |/' "$scratch/tree/README.md"
expect "a cycle in the table" fail "the layout table has a cycle: pet/base uses pet/platform uses pet/base"

# motion links only base: an include of media is one its DEPS lack.
fresh_copy
printf '#include "pet/media/clip.h"\n' >>"$scratch/tree/pet/motion/physics.h"
expect "an include the DEPS lack" fail "includes pet/media/, which pet/motion/ may not use"

# The same include spelled with angle brackets.
fresh_copy
printf '#include <pet/media/clip.h>\n' >>"$scratch/tree/pet/motion/physics.h"
expect "a <pet/...> include" fail "includes pet/media/, which pet/motion/ may not use"

# The same include as a path up from the file's own folder.
fresh_copy
printf '#include "../media/clip.h"\n' >>"$scratch/tree/pet/motion/physics.h"
expect "a ../ include" fail "includes pet/media/, which pet/motion/ may not use"

# Allowed by the table (sprite may use media) but not linked: a layer the
# build does not give the folder.
fresh_copy
sed -i 's/pet_library(pet_sprite DEPS pet_motion pet_media/pet_library(pet_sprite DEPS pet_motion/' \
  "$scratch/tree/pet/sprite/CMakeLists.txt"
expect "an include of a layer not linked" fail "which pet/sprite/CMakeLists.txt does not link"

# A link the table does not allow.
fresh_copy
sed -i 's/pet_library(pet_motion DEPS pet_base)/pet_library(pet_motion DEPS pet_base pet_media)/' \
  "$scratch/tree/pet/motion/CMakeLists.txt"
expect "a link the table does not allow" fail \
  "pet/motion/CMakeLists.txt links pet_media, which pet/motion/ may not use"

# A folder added before one it uses.
fresh_copy
sed -i '/^add_subdirectory(pet\/sprite)$/d; s/^add_subdirectory(pet\/base)$/&\nadd_subdirectory(pet\/sprite)/' \
  "$scratch/tree/CMakeLists.txt"
expect "add_subdirectory out of order" fail "CMakeLists.txt adds pet/sprite before pet/motion, which it uses"

if ((failures)); then
  echo "$failures case(s) of the layer check's test failed" >&2
  exit 1
fi
echo "The layer check refuses every planted fault"
