#!/usr/bin/env bash
# The deep engine without BLA against the window's AVX-512 kernel on the seahorse frame
# (fplot_bench's seahorse_engine and seahorse_avx512), for one or more builds of fplot_bench
# run in turn: each turn runs every build once with 5 repetitions, pinned to one core, and
# the end prints for each build the median over the turns of its medians (CPU time, ms) and
# of the ratio engine / kernel, with every turn's ratio. The load is printed before and after.
# Usage: bench/seahorse_compare.sh FPLOT_BENCH...   TURNS=N (3), CORE=N (2)
set -euo pipefail
[ $# -ge 1 ] || { echo "usage: seahorse_compare.sh FPLOT_BENCH..." >&2; exit 2; }
turns=${TURNS:-3}
core=${CORE:-2}
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
uptime
for _ in $(seq "$turns"); do
    i=0
    for bench in "$@"; do
        taskset -c "$core" "$bench" --benchmark_filter='seahorse' --benchmark_repetitions=5 \
            --benchmark_report_aggregates_only=true 2>/dev/null |
            awk '/seahorse_engine_median/ {e = $4} /seahorse_avx512_median/ {k = $4}
                 END {print e, k, e / k}' >>"$out/$i"
        i=$((i + 1))
    done
done
# The median of column $2 of file $1.
median() { sort -g -k"$2" "$1" | awk -v c="$2" '{v[NR] = $c} END {print v[int((NR + 1) / 2)]}'; }
i=0
for bench in "$@"; do
    ratios=$(awk '{printf " %.2f", $3}' "$out/$i")
    printf '%s: engine %s ms, kernel %s ms, ratio %.2f (turns:%s)\n' "$bench" \
        "$(median "$out/$i" 1)" "$(median "$out/$i" 2)" "$(median "$out/$i" 3)" "$ratios"
    i=$((i + 1))
done
uptime
