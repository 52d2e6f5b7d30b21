# Sourced by the build and test scripts: the settings they share.
#   PET_BUILD_TYPE  CMake build type (default RelWithDebInfo: optimised, with
#                   assertions on)
#   PET_SANITIZE    a -fsanitize list, address,undefined or thread; the build
#                   then goes to a directory of its own, build-asan-ubsan or
#                   build-tsan
#   PET_BUILD_DIR   the build directory (default build/ or the one above)
#   PET_JOBS        parallel compile and test jobs (default: every core)
pet_root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
export PET_BUILD_TYPE="${PET_BUILD_TYPE:-RelWithDebInfo}"
export PET_SANITIZE="${PET_SANITIZE:-}"
export PET_JOBS="${PET_JOBS:-$(nproc)}"

# pet_build_dir <sanitizers>: the default build directory for a -fsanitize
# list (empty: the plain build). Sanitized objects never share a directory
# with plain ones, nor address with thread.
pet_build_dir() {
  local name="build" kind kinds
  local -A short=([address]=asan [undefined]=ubsan [thread]=tsan [leak]=lsan)
  IFS=',' read -ra kinds <<<"$1"
  for kind in "${kinds[@]}"; do
    name+="-${short[$kind]:-$kind}"
  done
  echo "$pet_root/$name"
}

export PET_BUILD_DIR="${PET_BUILD_DIR:-$(pet_build_dir "$PET_SANITIZE")}"
