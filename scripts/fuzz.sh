#!/usr/bin/env bash
# Builds the fuzz targets with clang (build-fuzz/) and runs one for SECONDS seconds, or each
# target in turn with `all`. New inputs go to build-fuzz/corpus/NAME (kept between runs, the
# generated seeds are read too); a finding is written to build-fuzz/findings/ and fails. With
# `all`, every target runs and a closing line counts the targets that passed and failed.
# Usage: scripts/fuzz.sh NAME|all SECONDS [extra libFuzzer options]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
targets=(formula_pipeline history_file console_output input_script batch_differential)
if [ $# -lt 2 ]; then
  echo "usage: scripts/fuzz.sh NAME|all SECONDS [libFuzzer options]; NAME is one of: ${targets[*]}" >&2
  exit 2
fi
name=$1
seconds=$2
shift 2
if [ "$name" != all ] && [[ ! " ${targets[*]} " =~ " $name " ]]; then
  echo "fuzz.sh: unknown target $name (one of: ${targets[*]})" >&2
  exit 2
fi

build=$root/build-fuzz
jobs=$(( $(nproc) < 6 ? $(nproc) : 6 ))
CC=clang CXX=clang++ cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DFPLOT_FUZZ=ON -DFPLOT_TESTS=OFF -DFPLOT_BENCH=OFF >/dev/null
cmake --build "$build" -j"$jobs" --target fuzz_seeds \
  $(for t in "${targets[@]}"; do echo "fuzz_$t"; done) >/dev/null

run_one() {
  local target=$1
  shift
  local corpus=$build/corpus/$target
  local findings=$build/findings/$target
  mkdir -p "$corpus" "$findings"
  echo "== fuzz $target for ${seconds}s"
  # The console and history targets write files: run in a scratch folder of their own.
  (cd "$findings" &&
    ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1 \
      "$build/fuzz/fuzz_$target" -max_total_time="$seconds" -timeout=25 -rss_limit_mb=4096 \
      -max_len=4096 -print_final_stats=1 -artifact_prefix="$findings/" "$@" \
      "$corpus" "$build/fuzz/seeds/$target")
}

if [ "$name" = all ]; then
  passed=0
  failed=0
  for t in "${targets[@]}"; do
    if run_one "$t" "$@"; then passed=$((passed + 1)); else failed=$((failed + 1)); fi
  done
  echo "fuzz: $passed passed, $failed failed"
  [ "$failed" -eq 0 ]
else
  run_one "$name" "$@"
fi
