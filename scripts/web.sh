#!/usr/bin/env bash
# Builds fplot for the browser into build-web/ (Debian's emscripten) and serves the page of
# build-web/site/ on http://127.0.0.1:8000/, cross-origin isolated so that the page runs the
# threaded build (`scripts/web.sh serve --not-isolated`: the one-thread build).
# `scripts/web.sh build` only builds; `scripts/web.sh test` builds and runs the WebAssembly unit
# tests under Node.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build="$root/build-web"
# Debian's emscripten runs its JavaScript tools with the system's node modules.
export NODE_PATH=${NODE_PATH:-/usr/share/nodejs}
jobs=${JOBS:-4}

if [ ! -f "$build/CMakeCache.txt" ]; then
  emcmake cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release \
    -DFPLOT_WERROR="${FPLOT_WERROR:-OFF}" >/dev/null
fi
# The page's builds, one-thread and threaded, and the same for Node.
programs="fplot fplot-mt fplot-node fplot-node-mt"
case "${1:-serve}" in
  build)
    cmake --build "$build" -j"$jobs" --target $programs ;;
  test)
    cmake --build "$build" -j"$jobs"
    (cd "$build" && ctest -j"$jobs" --output-on-failure -L web) ;;
  serve)
    cmake --build "$build" -j"$jobs" --target $programs
    echo "fplot: http://127.0.0.1:${PORT:-8000}/ (Ctrl+C stops the server)"
    exec python3 "$root/scripts/web_serve.py" "${@:2}" "$build/site" "${PORT:-8000}" ;;
  *)
    echo "usage: scripts/web.sh [build|test|serve [--not-isolated]]" >&2
    exit 2 ;;
esac
