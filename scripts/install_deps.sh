#!/usr/bin/env bash
# Installs the Debian packages the build, the tests and the program need,
# and only those that are missing. apt-get update runs only when something
# must be installed.
set -euo pipefail

PACKAGES=(
  # toolchain
  g++ cmake ninja-build ccache pkg-config
  # the formatting check
  clang-format
  # libraries
  qt6-base-dev libgl-dev nlohmann-json3-dev libwebp-dev qtkeychain-qt6-dev libsqlite3-dev libfmt-dev
  # the click and collision sounds (Qt Multimedia over GStreamer)
  qt6-multimedia-dev
  # the native window layer, the desktop probes and the pointer's motion
  # (Xlib, XCB, the shape, XFixes, XInput 2 and screen-saver extensions)
  libx11-dev libxext-dev libxfixes-dev libxi-dev libxcb1-dev libxss-dev
  # tests and benchmarks
  libgtest-dev libgmock-dev libbenchmark-dev libxtst-dev
  # the cost benchmark's CPU-bound job beside the conversion
  stress-ng
  # decoder children and their probes
  ffmpeg
  # the bubble, menu and settings texts are Chinese; emoji appear in them too
  fonts-noto-cjk fonts-noto-color-emoji
  # a display, a compositor and a credential store for the tests that need them
  xvfb xcompmgr dbus gnome-keyring
  # a desktop's own launcher of desktop entries (gio launch), for the
  # autostart entry's command line
  libglib2.0-bin
  # loaded at run time by qtkeychain for the Secret Service
  libsecret-1-0
  # the agent host's tests: a fake host tool written for Node.js, and a
  # foreign web server on the host's port
  nodejs python3
)

missing=()
for pkg in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$pkg")
  fi
done

if ((${#missing[@]})); then
  echo "Installing missing packages: ${missing[*]}"
  SUDO=""
  if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
