#!/bin/bash
# The polynomial rows' benchmark of two builds in turn on one core: ns per pixel-iteration of
# each row kernel and formula, the median over ROUNDS rounds of each build's median of three
# repetitions, with the load before and after. A build is a folder holding bench/fplot_bench.
#   bench/polynomial_rows_compare.sh BEFORE_BUILD AFTER_BUILD [ROUNDS] [CORE] [FILTER]
set -euo pipefail
before=${1:?before build folder}
after=${2:?after build folder}
rounds=${3:-5}
core=${4:-14}
filter=${5:-'(M_kernel|J_kernel|:MD|:JD).*/avx'}
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
echo "load before: $(cut -d' ' -f1-3 /proc/loadavg)"
for ((r = 0; r < rounds; ++r)); do
    for side in before after; do
        build=$before
        [[ $side == after ]] && build=$after
        taskset -c "$core" "$build/bench/fplot_bench" --benchmark_filter="$filter" \
            --benchmark_repetitions=3 --benchmark_report_aggregates_only=true 2>/dev/null |
            awk -v side="$side" '$1 ~ /_median$/ {
                    name = substr($1, 1, length($1) - 7)
                    for (i = 2; i <= NF; ++i)
                        if ($i ~ /^ns_per_iteration=/) {
                            v = substr($i, 18); sub(/[^0-9.e+-].*$/, "", v); print name, side, v
                        }
                }' >>"$out/figures"
    done
done
echo "load after: $(cut -d' ' -f1-3 /proc/loadavg)"
printf '%-28s %10s %10s\n' benchmark before after
awk '{ print $1 }' "$out/figures" | awk '!seen[$0]++' | while read -r name; do
    med() { awk -v n="$name" -v s="$1" '$1 == n && $2 == s { print $3 }' "$out/figures" |
        sort -g | awk '{ v[NR] = $1 } END { if (NR) print (NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2); else print "-" }'; }
    printf '%-28s %10s %10s\n' "$name" "$(med before)" "$(med after)"
done
