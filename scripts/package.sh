#!/usr/bin/env bash
# Builds the Debian package from the normal build, unpacks it into a scratch root and runs the
# packaged fplot-render from there: its version, a small render, and the package's Depends.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build}
cmake --build "$build" -j"$(nproc)"
(cd "$build" && cpack -G DEB >/dev/null)
deb=$(ls -t "$build"/fplot_*.deb | head -1)
echo "package: $(basename "$deb")"
depends=$(dpkg-deb -f "$deb" Depends)
echo "depends: $depends"
for lib in libpng16 libsdl2; do
    grep -q "$lib" <<<"$depends" || { echo "package does not depend on $lib"; exit 1; }
done
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
dpkg-deb -x "$deb" "$scratch"
for f in usr/bin/fplot usr/share/man/man1/fplot.1.gz usr/share/man/man1/fplot-render.1.gz \
         usr/share/applications/fplot.desktop usr/share/icons/hicolor/128x128/apps/fplot.png; do
    [ -e "$scratch/$f" ] || { echo "package lacks /$f"; exit 1; }
done
"$scratch/usr/bin/fplot-render" --version
"$scratch/usr/bin/fplot-render" ':M+rp(40)+k(8)' --size 64x40 -q -o "$scratch/check.png"
echo "packaged fplot-render: version and render ok"
