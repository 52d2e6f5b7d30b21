#!/usr/bin/env bash
# Runs the credential-store tests of a test binary against a real Secret
# Service: a private session bus and an unlocked gnome-keyring, in a
# throw-away home so the user's own keyring is never touched.
#   with_keyring.sh <test binary> [more gtest arguments]
set -euo pipefail
binary="$1"
shift

scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT
export HOME="$scratch/home"
export XDG_DATA_HOME="$scratch/data"
export XDG_CONFIG_HOME="$scratch/config"
export XDG_CACHE_HOME="$scratch/cache"
export XDG_RUNTIME_DIR="$scratch/run"
mkdir -p "$HOME" "$XDG_DATA_HOME" "$XDG_CONFIG_HOME" "$XDG_CACHE_HOME" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"

# The keyring daemon leaves with the session bus when the session ends.
dbus-run-session -- bash -c '
  set -euo pipefail
  eval "$(printf test | gnome-keyring-daemon --unlock --components=secrets)"
  export GNOME_KEYRING_CONTROL
  binary="$1"
  shift
  PET_TEST_KEYRING=1 "$binary" --gtest_filter="SecretStore*" "$@"
' keyring-session "$binary" "$@"
