#!/usr/bin/env bash
# The browser build's figures of the README: the escape-time frame of :M+rp(1000) at the start
# view and the deep view (bench/web_frame_bench.cpp) natively, under Node with the one-thread
# build and with the threaded one, each level on one thread pinned to CORE, and on THREADS
# threads pinned to CORES; then whole renders on the page in Chromium on one thread and on
# THREADS (bench/web_page_bench.js), pinned to CORES. Runs the sets in turn ROUNDS times.
# Usage: [CORE=6] [CORES=6-9] [THREADS=4] [ROUNDS=3] bench/web_bench.sh
# Needs build/ (native, with the benchmarks), build-web/ (scripts/web.sh build and
# `cmake --build build-web --target web_frame_bench web_frame_bench_mt`) and tests/web's npm ci.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
core=${CORE:-6}
cores=${CORES:-6-9}
threads=${THREADS:-4}
rounds=${ROUNDS:-3}
native=$root/build/bench/web_frame_bench
node_one=$root/build-web/web_frame_bench.js
node_mt=$root/build-web/web_frame_bench_mt.js
for program in "$native" "$node_one" "$node_mt"; do
  [ -f "$program" ] || { echo "web_bench.sh: $program is missing" >&2; exit 1; }
done
node=(node --no-experimental-fetch)

echo "load: $(uptime)"
for round in $(seq "$rounds"); do
  echo "round $round"
  for simd in scalar avx2 avx512; do
    printf 'native  '; FPLOT_THREADS=1 FPLOT_SIMD=$simd taskset -c "$core" "$native" | paste -sd' '
  done
  for simd in scalar simd128; do
    printf 'node    '; FPLOT_THREADS=1 FPLOT_SIMD=$simd taskset -c "$core" "${node[@]}" "$node_one" | paste -sd' '
    printf 'node-mt '; FPLOT_THREADS=1 FPLOT_SIMD=$simd taskset -c "$core" "${node[@]}" "$node_mt" | paste -sd' '
    printf 'node-mt '; FPLOT_THREADS=$threads FPLOT_SIMD=$simd taskset -c "$cores" "${node[@]}" "$node_mt" | paste -sd' '
  done
  printf 'native  '; FPLOT_THREADS=$threads taskset -c "$cores" "$native" | paste -sd' '
  for formula in ':M+rp(1000)' ':MD[z*z*z*z*z*z*z+u]+rp(9999)+k(8)'; do
    taskset -c "$cores" node "$root/bench/web_page_bench.js" "$formula" 5 1 "$threads"
  done
done
