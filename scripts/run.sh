#!/usr/bin/env bash
# Builds fplot and starts it in a window (arguments are passed on to fplot).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/deps.sh"
cmake -S "$root" -B "$root/build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$root/build" -j"$(nproc)" --target fplot
exec "$root/build/fplot" "$@"
