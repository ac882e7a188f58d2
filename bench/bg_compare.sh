#!/usr/bin/env bash
# fplot-render against the Benchmarks Game's mandelbrot program (../shared/peers, built here
# into the build folder, never part of fplot) on its region, x in [-1.5, 0.5), y in [-1, 1),
# 50 iterations, at 4000^2 and 16000^2, on one thread and on all: the median wall time of
# REPS runs each, in turn, fplot-render's CPU time (user and system) beside it, and how many
# pixels the two call inside differently; then the share of the pixels and of the one-pixel
# loop's iterations that fplot's interior test leaves out (the peer computes every iteration).
# The load of the machine is printed before and after.
# Usage: bench/bg_compare.sh [BUILD] [REPS]   (needs /usr/bin/time, Debian package time)
# ONE_CORE=N pins the one-thread runs of both programs to core N (taskset); BEFORE=PATH runs
# another fplot-render (an older build) in the same turns, for a column of its own.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build}
reps=${2:-3}
before=${BEFORE:-}
# The peer's source: PEER_SOURCE, else ../shared/peers beside the checkout (or a worktree's).
peer=${PEER_SOURCE:-$root/../shared/peers/bg_mandelbrot.cpp}
[ -f "$peer" ] || peer=$root/../../shared/peers/bg_mandelbrot.cpp
[ -f "$peer" ] || { echo "bg_compare: no bg_mandelbrot.cpp; set PEER_SOURCE" >&2; exit 2; }
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
mkdir -p "$build/bench"
g++ -O3 -ffp-contract=off -fno-expensive-optimizations -march=native -fopenmp --std=c++14 \
    "$peer" -o "$build/bench/bg_mandelbrot"
g++ -O2 "$root/bench/bg_compare/compare_sets.cpp" -o "$build/bench/compare_sets" \
    $(pkg-config --cflags --libs libpng)
g++ -O2 -std=c++20 -I"$root/src" "$root/bench/bg_compare/interior_share.cpp" "$build/libfplot_core.a" \
    -o "$build/bench/interior_share"
all=$(nproc)

# Appends "wall cpu" seconds of the command to the file $1 (cpu: user and system).
timed() {
    local file=$1 t0 t1
    shift
    t0=$(date +%s.%N)
    /usr/bin/time -f '%U %S' -o "$out/one" "$@"
    t1=$(date +%s.%N)
    awk -v a="$t0" -v b="$t1" '{print b - a, $1 + $2}' "$out/one" >> "$file"
}
median() { sort -n | awk '{v[NR] = $1} END {print v[int((NR + 1) / 2)]}'; }
pin() { [ "$1" = 1 ] && [ -n "${ONE_CORE:-}" ] && echo "taskset -c $ONE_CORE"; true; }
render() {  # render PROGRAM N THREADS: fplot-render's timed run
    # shellcheck disable=SC2046
    timed "$4" $(pin "$3") "$1" ':M+rp(50)' --size "${2}x$2" --center -0.5,0 --width 2 \
        --threads "$3" -q -o "$out/f.png"
}

echo "load before: $(uptime | sed 's/.*load average: //')"
head="| size | threads | bg_mandelbrot | fplot-render | fplot CPU | fplot ÷ bg |"
rule="|---|---|---|---|---|---|"
[ -n "$before" ] && head="$head before | before ÷ bg |" && rule="$rule---|---|"
echo "$head pixels inside (fplot) | differing |"
echo "$rule---|---|"
for n in 4000 16000; do
    for t in 1 "$all"; do
        : > "$out/bg.t"
        : > "$out/f.t"
        : > "$out/b.t"
        for _ in $(seq "$reps"); do
            timed "$out/bg.t" sh -c "OMP_NUM_THREADS=$t $(pin "$t") '$build/bench/bg_mandelbrot' $n \
                > '$out/bg.pbm'"
            render "$build/fplot-render" "$n" "$t" "$out/f.t"
            [ -n "$before" ] && render "$before" "$n" "$t" "$out/b.t"
        done
        bg=$(cut -d' ' -f1 < "$out/bg.t" | median)
        f=$(cut -d' ' -f1 < "$out/f.t" | median)
        fc=$(cut -d' ' -f2 < "$out/f.t" | median)
        row=$(printf '| %d² | %d | %.3f s | %.3f s | %.2f s | %.2f× |' "$n" "$t" "$bg" "$f" "$fc" \
            "$(awk -v a="$f" -v b="$bg" 'BEGIN {print a / b}')")
        if [ -n "$before" ]; then
            b=$(cut -d' ' -f1 < "$out/b.t" | median)
            row="$row $(printf ' %.3f s | %.2f× |' "$b" "$(awk -v a="$b" -v c="$bg" 'BEGIN {print a / c}')")"
        fi
        "$build/fplot-render" ':M+rp(50)+k(16)' --size "${n}x$n" --center -0.5,0 --width 2 \
            --threads "$all" -q -o "$out/k.png"
        read -r _ inside differ < <("$build/bench/compare_sets" "$out/k.png" "$out/bg.pbm")
        printf '%s %d | %d |\n' "$row" "$inside" "$differ"
    done
done
echo "load after: $(uptime | sed 's/.*load average: //')"
for size in "4000 1" "16000 8"; do
    # shellcheck disable=SC2086
    read -r pixels iterations < <("$build/bench/interior_share" $size)
    echo "interior test at ${size% *}²: ${pixels} % of the pixels, ${iterations} % of the iterations left out"
done
