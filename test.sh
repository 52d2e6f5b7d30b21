#!/usr/bin/env bash
# Installs what is missing, checks the formatting and the layers, builds,
# and runs the whole test suite. scripts/settings.sh lists the variables
# that choose the build; PET_SANITIZE=address,undefined ./test.sh runs the
# suite sanitized, and PET_ALSO_SANITIZE=address,undefined runs it plain,
# then sanitized. PET_SANITIZED_SKIP, a ctest label regex (a label is a
# test folder's name), leaves those folders out of that second pass.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
source "$root/scripts/settings.sh"
"$root/scripts/install_deps.sh"
"$root/scripts/check_format.sh"
"$root/scripts/check_layers.sh"

# Builds with the PET_* settings in force and runs the tests; arguments go
# to ctest.
run_suite() {
  local started=$SECONDS
  "$root/scripts/build.sh"
  (cd "$PET_BUILD_DIR" && ctest --output-on-failure --parallel "$PET_JOBS" --timeout 600 "$@")
  echo "Build and tests took $((SECONDS - started)) s (${PET_SANITIZE:-no sanitizer})"
}

run_suite
if [ -n "${PET_ALSO_SANITIZE:-}" ]; then
  (
    export PET_SANITIZE="$PET_ALSO_SANITIZE"
    export PET_BUILD_DIR="$(pet_build_dir "$PET_SANITIZE")"
    run_suite ${PET_SANITIZED_SKIP:+--label-exclude "$PET_SANITIZED_SKIP"}
  )
fi
