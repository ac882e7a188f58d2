#!/usr/bin/env bash
# Installs the Debian packages that building, running and testing fplot need.
set -euo pipefail
packages=(build-essential cmake pkg-config libsdl2-dev libpng-dev zlib1g-dev libgtest-dev libbenchmark-dev
          console-setup-linux unifont xvfb xauth xdotool x11-apps clang-format git
          libcli11-dev dpkg-dev file time libmuparser-dev
          libx11-dev clang libclang-rt-dev man-db parallel lintian desktop-file-utils libmpfr-dev
          libgmp-dev
          emscripten nodejs python3 chromium firefox-esr groff-base)
# npm comes with some builds of nodejs (and Debian's npm package then conflicts with them).
command -v npm >/dev/null || packages+=(npm)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0
sudo=""
[ "$(id -u)" -ne 0 ] && sudo="sudo"
$sudo apt-get update -qq
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
